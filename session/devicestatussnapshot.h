#pragma once

#include <QString>

class DeviceStatus;
class WorkerC;

// Fills a device status dialog from the worker's snapshot of the connected units (copied under
// the worker's lock): presence, serial numbers (followed by `invalidSuffix` when a number's
// format is not valid), code versions, dates and validity, and the status table. Every window
// that shows the device status fills it this way.
void fillDeviceStatus(DeviceStatus &status, WorkerC &worker, const QString &invalidSuffix);
