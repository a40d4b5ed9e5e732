#pragma once

#include <QLoggingCategory>

// One logging category per area, so a run can turn each on or off
// (QT_LOGGING_RULES="marvessa.offline.debug=true"). Messages name what failed and why; they
// never carry a token, password, key or header value.
Q_DECLARE_LOGGING_CATEGORY(lcOffline)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
