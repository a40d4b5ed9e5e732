#pragma once

#include "data/datasources/status_remote_datasource.h"

#include <QCoro/QCoroTask>

#include <optional>

class FileSelector;
class QWidget;
class StatusProvider;

// The form of a scheduled status, as a sheet over `contexto`: a new one (photo or video picked
// through `selector`, then its targets and time) or, with `post`, the settings of an existing
// one. True when saved, false for its close or cancel control, none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showStatusFormSheet(QWidget* contexto, StatusProvider& estados,
                                                     FileSelector* selector,
                                                     std::optional<StatusPost> post = std::nullopt);
