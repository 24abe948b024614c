/*
 * Serves one client session over a pair of descriptors: ServeRegistry checks the greeting, then
 * reads a frame, has AnswerRequest decode and run it, and writes the response before it reads the
 * next. AnswerRequest passes the request to Call, which picks the store operation and collects its
 * results in a separate writer. An errno code from the store goes back to the client and the
 * session continues, while a malformed request gets no answer and ends the session with EPROTO.
 * Transactions belong to the store, so one begun by a request covers the requests after it.
 */
#include "platform/registry/remote/registry_server.h"

#include <cerrno>
#include <optional>
#include <string>

#include "platform/registry/hive/hive.h"
#include "platform/registry/remote/wire.h"

namespace registry {
namespace {

using wire::Op;

void PutValue(wire::Writer& out, const Value& value) {
    out.Str(value.name);
    out.U32(value.type);
    out.Str(value.data);
}

// A request's arguments, each read only by the operations that take it.
struct Arguments {
    // The string views in here point into the request's bytes, so they must not be kept once the
    // request has been answered; ServeRegistry reuses that buffer for the next frame.
    std::string_view path;
    std::string_view name;  // value name, class or hive file
    uint32_t type = 0;
    std::string_view data;
    uint8_t access = 0;
};

// Begin, Commit and Rollback act on the whole store and carry no path. The client must leave the
// path out for the same operations, or the later arguments would be read from the wrong place.
bool TakesPath(Op op) {
    return op != Op::Begin && op != Op::Commit && op != Op::Rollback;
}

// Every argument is read before the call, so a request with bytes to spare is refused before it
// changes anything.
std::optional<Arguments> ReadArguments(Op op, wire::Reader& in) {
    Arguments args;
    if (TakesPath(op)) args.path = in.Str();
    switch (op) {
        case Op::CreateKey:
        case Op::SetKeyClass:
        case Op::QueryValue:
        case Op::DeleteValue:
        case Op::SaveHive:
        case Op::LoadHive:
            args.name = in.Str();
            break;
        case Op::SetValue:
            args.name = in.Str();
            args.type = in.U32();
            args.data = in.Str();
            break;
        case Op::Begin:
            args.access = in.U8();
            break;
        default:
            break;
    }
    // The access byte has two valid values, 0 for read and 1 for write. It stays 0 for operations
    // that do not carry it, so the test does not affect them.
    if (!in.ok() || !in.AtEnd() || args.access > 1) return std::nullopt;
    return args;
}

// Writes the count, then name and class for each subkey. Two subkeys, "A" without a class and "Bc"
// with class "x", take 4 + (5 + 4) + (6 + 5) = 24 bytes. The rows may be written even when the
// store reports an error, because AnswerRequest drops the results of a failed call.
int ListSubkeys(Backend& store, const Backend::Path& path, wire::Writer& results) {
    std::vector<Subkey> subkeys;
    int rc = store.ListSubkeys(path, subkeys);
    results.U32(static_cast<uint32_t>(subkeys.size()));
    for (const Subkey& subkey : subkeys) {
        results.Str(subkey.name);
        results.Str(subkey.className);
    }
    return rc;
}

int ListValues(Backend& store, const Backend::Path& path, wire::Writer& results) {
    std::vector<Value> values;
    int rc = store.ListValues(path, values);
    results.U32(static_cast<uint32_t>(values.size()));
    for (const Value& value : values) PutValue(results, value);
    return rc;
}

int QueryKeyInfo(Backend& store, const Backend::Path& path, wire::Writer& results) {
    KeyInfo info;
    int rc = store.QueryKeyInfo(path, info);
    results.Str(info.className);
    results.U32(info.subkeys);
    results.U32(info.values);
    return rc;
}

// Wraps the store in a shared_ptr whose deleter does nothing, since the caller owns the store and
// releasing the Key must not destroy it. The client sends full paths, so the path serves as the
// Key's path unchanged.
int SaveOrLoadHive(Backend& store, Op op, const Arguments& args) {
    // The hive code works on keys; the store outlives the call.
    Key key(std::shared_ptr<Backend>(&store, [](Backend*) {}), std::string(args.path));
    std::string file(args.name);
    return op == Op::SaveHive ? SaveHive(key, file) : LoadHive(key, file);
}

// Runs one call; its result, or nothing for a malformed request.
std::optional<int> Call(Backend& store, Op op, wire::Reader& in, wire::Writer& results) {
    std::optional<Arguments> args = ReadArguments(op, in);
    // A second Hello is refused like a malformed request: the greeting is handled by
    // ServeRegistry, before requests are dispatched here.
    if (!args || op == Op::Hello) return std::nullopt;
    Backend::Path path = SplitKeyPath(args->path);
    switch (op) {
        case Op::Hello:
            break;
        case Op::KeyExists:
            return store.KeyExists(path);
        case Op::CreateKey: {
            bool created = false;
            int rc = store.CreateKey(path, args->name, &created);
            results.U8(created);
            return rc;
        }
        case Op::DeleteKey:
            return store.DeleteKey(path);
        case Op::QueryValue: {
            Value value;
            int rc = store.QueryValue(path, args->name, value);
            PutValue(results, value);
            return rc;
        }
        case Op::SetValue:
            return store.SetValue(path, args->name, args->type, args->data);
        case Op::DeleteValue:
            return store.DeleteValue(path, args->name);
        case Op::ListSubkeys:
            return ListSubkeys(store, path, results);
        case Op::ListValues:
            return ListValues(store, path, results);
        case Op::QueryKeyInfo:
            return QueryKeyInfo(store, path, results);
        case Op::SetKeyClass:
            return store.SetKeyClass(path, args->name);
        case Op::Begin:
            return store.Begin(args->access == 0 ? Access::Read : Access::Write);
        case Op::Commit:
            return store.Commit();
        case Op::Rollback:
            // The store's Rollback reports nothing, but the client waits for a response to each
            // request, so success is sent.
            store.Rollback();
            return 0;
        case Op::SaveHive:
        case Op::LoadHive:
            return SaveOrLoadHive(store, op, *args);
    }
    return std::nullopt;
}

}  // namespace

bool AnswerRequest(Backend& store, std::string_view request, std::string& response) {
    wire::Reader in(request);
    uint8_t op = in.U8();
    // Operation numbers run without a gap from 1 to kLastOp, so this range test is enough to make
    // the cast to Op below yield a named operation.
    if (!in.ok() || op == 0 || op > wire::kLastOp) return false;
    wire::Writer results;
    std::optional<int> rc = Call(store, static_cast<Op>(op), in, results);
    if (!rc) return false;
    wire::Writer out;
    // The code goes first and results follow only when it is 0. A lookup that ends with ENOENT, 2
    // on Linux, is answered with just the four bytes 02 00 00 00.
    out.U32(static_cast<uint32_t>(*rc));
    if (*rc == 0) out.Append(results);
    response = out.bytes();
    return true;
}

int ServeRegistry(Backend& store, int in, int out) {
    std::string request;
    // The first request must be the greeting, so that nothing else is ever taken for a call.
    if (int rc = wire::ReceiveFrame(in, request); rc != 0) return rc == ECONNRESET ? 0 : rc;
    wire::Reader hello(request);
    // The reads run from left to right and each consumes its bytes, so the order of these tests is
    // the layout of the greeting: operation byte, string, end.
    if (hello.U8() != static_cast<uint8_t>(Op::Hello) || hello.Str() != wire::kGreeting ||
        !hello.AtEnd()) {
        return EPROTO;
    }
    wire::Writer greeting;
    greeting.U32(0);
    greeting.Str(wire::kGreeting);
    int rc = wire::SendFrame(out, greeting.bytes());
    std::string response;
    // A failed send or receive leaves its code in rc and ends the loop, so the rollback below runs
    // however the session stops.
    while (rc == 0 && (rc = wire::ReceiveFrame(in, request)) == 0) {
        if (!AnswerRequest(store, request, response)) {
            rc = EPROTO;
            break;
        }
        rc = wire::SendFrame(out, response);
    }
    // A session cut off inside a transaction leaves what it had committed, nothing more.
    store.Rollback();
    // ReceiveFrame reports the end of input as ECONNRESET, which is the normal way for a client to
    // finish, so it becomes 0.
    return rc == ECONNRESET ? 0 : rc;
}

}  // namespace registry
