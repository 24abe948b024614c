/*
 * Holds what the kinds of database share: membership in the workspace, and the stored-query
 * operations, built on the LoadQuery, SaveQuery and RemoveQuery that each kind supplies.
 */
#include "platform/dbengine/database.h"

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {

Database::Database(Workspace& workspace, std::string name, std::string connect)
    : workspace_(&workspace), name_(std::move(name)), connect_(std::move(connect)) {
    // The derived part does not exist yet, so Attach may store the pointer but must not call a
    // virtual method through it.
    workspace.Attach(this);
}

Database::~Database() {
    // The workspace clears this pointer when it goes first.
    if (workspace_) workspace_->Detach(this);
}

std::unique_ptr<QueryDef> Database::OpenQueryDef(std::string_view name) {
    StoredQuery query;
    if (!LoadQuery(name, query)) Fail(kErrItemNotFound, "Item not found in this collection.");
    return std::make_unique<QueryDef>(*this, std::move(query.name), std::move(query.sql),
                                      std::move(query.connect));
}

std::unique_ptr<QueryDef> Database::CreateQueryDef(std::string_view name, std::string_view sql) {
    StoredQuery query;
    if (name.empty()) Fail(kErrItemNotFound, "A stored query needs a name.");
    if (LoadQuery(name, query)) {
        Fail(kErrObjectExists, "Object '" + std::string(name) + "' already exists.");
    }
    query = StoredQuery{std::string(name), std::string(sql), ""};
    // Saved before the strings are moved into the QueryDef below.
    SaveQuery(query, true);
    return std::make_unique<QueryDef>(*this, std::move(query.name), std::move(query.sql), "");
}

std::unique_ptr<Recordset> Database::OpenStoredQuery(std::string_view name, int32_t type,
                                                     int32_t options) {
    StoredQuery query;
    // Null, not a failure, so that OpenRecordset can go on to treat the text as something else.
    if (!LoadQuery(name, query)) return nullptr;
    QueryDef definition(*this, query.name, query.sql, query.connect);
    return definition.OpenRecordset(type, options);
}

void Database::DeleteQueryDef(std::string_view name) {
    StoredQuery query;
    if (!LoadQuery(name, query)) Fail(kErrItemNotFound, "Item not found in this collection.");
    // Uses the name LoadQuery filled in, since the caller's may differ in case.
    RemoveQuery(query.name);
}

}  // namespace dbengine
