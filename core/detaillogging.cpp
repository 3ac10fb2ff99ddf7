/*
 * Defines the detailLogging category with the name message handlers compare against.
 */
#include "core/detaillogging.h"

Q_LOGGING_CATEGORY(detailLogging, DetailLogging::CategoryName)
