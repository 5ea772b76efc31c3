#pragma once

// The property values the inspectors show and edit before the server has
// them: `drafts` by entity path, component type and property name, and
// `worldDrafts` for the world settings (component "WorldSettings" on
// "/World"). Each write is one change; a write of the value already held
// changes nothing. GUI thread only.

#include <map>
#include <string>
#include <vector>

#include <QObject>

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

signals:
    void draftsChanged();
    void worldDraftsChanged();

private:
    ComponentDrafts drafts_;
    WorldDrafts worldDrafts_;
};

}  // namespace tovel::editor
