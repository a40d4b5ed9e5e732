/*
 * Defines the categories the header declares; logging rules match on these strings.
 */
#include "core/utils/registro.h"

Q_LOGGING_CATEGORY(lcOffline, "marvessa.offline")
Q_LOGGING_CATEGORY(lcNetwork, "marvessa.network")
Q_LOGGING_CATEGORY(lcSession, "marvessa.session")
Q_LOGGING_CATEGORY(lcStorage, "marvessa.storage")
Q_LOGGING_CATEGORY(lcUi, "marvessa.ui")
