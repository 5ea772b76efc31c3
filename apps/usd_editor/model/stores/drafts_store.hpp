#pragma once

// The property values the inspectors show and edit before the server has
// them: `drafts` by entity path, component type and property name, and
// `worldDrafts` for the world settings (component "WorldSettings" on
// "/World"). Each write is one change; a write of the value already held
// changes nothing. GUI thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// entity path -> component type -> property name -> value text
using ComponentDrafts = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;
// property name -> value text
using WorldDrafts = std::map<std::string, std::string>;

class DraftsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const ComponentDrafts& drafts() const { return drafts_; }
    void setDrafts(ComponentDrafts drafts);
    void setDraft(const std::string& entityPath, const std::string& componentType, const std::string& propertyName,
                  const std::string& value);
    // One property of several entities in one change: the drafts are
    // written in place (a gesture over thousands of drafted entities costs
    // the few it touches) and observers are told once.
    void setDrafts(const std::vector<std::string>& entityPaths, const std::string& componentType,
                   const std::string& propertyName, const std::string& value);
    // Drops that one property's draft of each entity (emptied levels go
    // too); told once when anything went.
    void removeDrafts(const std::vector<std::string>& entityPaths, const std::string& componentType,
                      const std::string& propertyName);
    // Every draft of one component of one entity at once: `values` replaces
    // them (an empty map drops them). In place; told once on a change.
    void replaceComponentDrafts(const std::string& entityPath, const std::string& componentType,
                                std::map<std::string, std::string> values);
    const WorldDrafts& worldDrafts() const { return worldDrafts_; }
    void setWorldDrafts(WorldDrafts drafts);
    void setWorldDraft(const std::string& propertyName, const std::string& value);
    // Since the stage's prims were last read in full (`readFrom`), a
    // draft of an entity not in `writtenSince` holds what those prims
    // gave it, and no entity without prims there has drafts outside it;
    // world drafts likewise unless `worldWrittenSince`. A later read need
    // then read again only the prims changed since and the entities written.
    // Null when no read was kept (the drafts were set whole since).
    const PrimList* readFrom() const { return readFrom_ ? &*readFrom_ : nullptr; }
    const std::set<std::string>& writtenSince() const { return writtenSince_; }
    bool worldWrittenSince() const { return worldWrittenSince_; }
    // A read of `prims` that left the drafts of `written` (and the world's,
    // with `world`) other than those prims give.
    void noteReadFrom(PrimList prims, std::set<std::string> written, bool world);
    // The drafts of each of `entities` replaced by what `drafts` holds for
    // it (none: they go), and the world's by `worldDrafts` when `world`;
    // told once for each kind that changed.
    void replaceEntityDrafts(const std::set<std::string>& entities, ComponentDrafts drafts, bool world,
                             WorldDrafts worldDrafts);

signals:
    void draftsChanged();
    void worldDraftsChanged();

private:
    ComponentDrafts drafts_;
    std::optional<PrimList> readFrom_;
    std::set<std::string> writtenSince_;
    bool worldWrittenSince_ = false;
    WorldDrafts worldDrafts_;
};

}  // namespace tovel::editor
