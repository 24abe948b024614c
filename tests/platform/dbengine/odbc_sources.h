#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

// The data sources of tests/support/odbc_env.py for this process: a PostgreSQL server on
// loopback and an odbc.ini with the DSNs quartet_pg and quartet_sqlite (the SQLite file
// SqliteFile()). Made on first use and removed when the process ends.
class OdbcSources {
  public:
    static OdbcSources& Get() {
        static OdbcSources sources;
        return sources;
    }
    bool ok() const { return ok_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path SqliteFile() const { return dir_ / "odbc.db"; }

    // Runs SQL through psql as the server's user: its rows one a line, fields split by ',',
    // NULL as NULL; an error as psql's message.
    std::string Psql(const std::string& sql) {
        std::filesystem::path script = dir_ / "script.sql";
        FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return "ERROR: cannot write " + script.string();
        std::fwrite(sql.data(), 1, sql.size(), f);
        std::fclose(f);
        std::string command = "psql -X -q -A -t -F, -P null=NULL -v ON_ERROR_STOP=1 -h " + pgHost_ +
                              " -p " + pgPort_ + " -U postgres -d postgres -f " + script.string() +
                              " 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        return out;
    }

  private:
    OdbcSources() {
        // Kept loaded, so that leak reports can name the driver's own allocations.
        dlopen("libsqlite3odbc.so", RTLD_NOW | RTLD_NODELETE);
        char dir[] = "/tmp/dbengine_odbc_XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        const char* source = getenv("QUARTET_SOURCE_DIR");
        helper_ = std::string(source ? source : ".") + "/tests/support/odbc_env.py";
        std::string command = "/usr/bin/python3 " + helper_ + " start " + dir_.string();
        FILE* pipe = popen(command.c_str(), "r");
        char line[1024];
        while (pipe && fgets(line, sizeof line, pipe)) {
            std::string entry(line);
            while (!entry.empty() && entry.back() == '\n') entry.pop_back();
            size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            std::string key = entry.substr(0, eq), value = entry.substr(eq + 1);
            setenv(key.c_str(), value.c_str(), 1);
            if (key == "PGPORT") pgPort_ = value;
            if (key == "PGHOST") pgHost_ = value;
        }
        ok_ = pipe && pclose(pipe) == 0 && !pgPort_.empty();
    }
    ~OdbcSources() {
        if (dir_.empty()) return;
        std::string command = "/usr/bin/python3 " + helper_ + " stop " + dir_.string();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the server failed\n");
        std::filesystem::remove_all(dir_);
    }

    bool ok_ = false;
    std::filesystem::path dir_;
    std::string helper_, pgPort_, pgHost_;
};
