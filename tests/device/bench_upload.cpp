// Speed of a firmware upload to a simulated controller over a line paced at the real rate (57600
// baud, 8N1: 5760 bytes a second each way). Every 64-byte page is written and read back, so the
// line carries a write request, its status reply, a read request and its data reply per page:
// its ceiling is 64 payload bytes in about 179 bytes on the line, 2062 B/s. The ceiling used here
// is the line time of the very frames the upload exchanged; the target is at least 90 % of it.

#include "downloadtestrig.h"

#include "device/uploaddata.h"
#include "tests/support/devicesim/simframe.h"

#include <QSettings>
#include <QTextStream>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr double Target = 0.90;
constexpr int Pages = 300;
constexpr quint32 CodeStart = 0x2100;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    QSettings().clear();
    QTextStream out(stdout);

    DeviceSimulator sim;
    DownloadTestRig rig;
    if (!sim.start() || !rig.start(sim, SimBus::UsbHandset)) {
        out << "upload: no rig\n";
        return 1;
    }
    bool done = false;
    bool ok = false;
    QObject receiver;
    QObject::connect(rig.worker, &WorkerC::UploadUploadFileResult, &receiver,
                     [&](bool result, const QString &) {
                         ok = result;
                         done = true;
                     });
    rig.onWorker([&] {
        UploadData &u = *WorkerCTestSeam(rig.worker).uploadData();
        u.Reset();
        u.m_fileType = UploadData::FileTypeFirmware;
        UploadData::Slot &s = u.m_slots[0];
        s.m_deviceId = 0xB2;
        s.m_blockPresent = true;
        s.m_idPresent = true;
        s.m_codeStart = CodeStart;
        s.m_codeEnd = CodeStart + Pages * 64 - 1;
        s.m_codePageCount = Pages;
        u.AllocateBuffers();
        for (int i = 0; i < s.m_code.size(); ++i)
            s.m_code[i] = char(i * 13);
        s.m_pageUsed.fill(1);
        s.m_id = SimRig::versionBlock(QDate(2025, 1, 1), {0x01, 0x00, 0x07, 0x00, 0x04}, 8);
    });
    sim.setLink(SimLinkProfile::lineRate());
    sim.recorder().clear();
    QMetaObject::invokeMethod(rig.worker, "UploadUploadFile");
    if (!QTest::qWaitFor([&] { return done; }, 600000) || !ok) {
        out << "upload: failed\n";
        return 1;
    }

    // From the first page write to the reply of the last read-back, and the line time of all the
    // frames in between.
    const QList<SimRecorder::Entry> entries = sim.recorder().entries();
    std::int64_t firstUs = -1;
    std::int64_t lastUs = 0;
    double lineBytes = 0;
    qint64 payload = 0;
    for (const SimRecorder::Entry &e : entries) {
        const std::int64_t bytesUs = std::int64_t(e.bytes.size() * 1e6 / LineBytesPerSecond);
        const bool pageWrite = e.direction == SimRecorder::In && quint8(e.bytes.at(4)) == 0xB2
            && (quint8(e.bytes.at(5)) & 0x3F) == 2 && e.bytes.size() > SimFrame::Overhead + 8;
        if (pageWrite) {
            if (firstUs < 0)
                firstUs = e.atMicroseconds - bytesUs;
            payload += e.bytes.size() - SimFrame::Overhead;
        }
        if (firstUs >= 0) {
            lineBytes += e.bytes.size();
            if (e.direction == SimRecorder::Out)
                lastUs = std::max(lastUs, e.atMicroseconds + bytesUs);
        }
    }
    const double seconds = (lastUs - firstUs) / 1e6;
    // Both directions share the time: a reply follows its request on the half-duplex exchange.
    const double ceiling = payload / (lineBytes / LineBytesPerSecond);
    const double rate = payload / seconds;
    out << "upload_payload_bytes: " << payload << "\n"
        << "upload_seconds: " << seconds << "\n"
        << "upload_payload_Bps: " << rate << "\n"
        << "upload_ceiling_Bps: " << ceiling << "\n"
        << "upload_fraction_of_ceiling: " << rate / ceiling << "\n";
    if (rate / ceiling < Target) {
        out << "upload: below the target of " << Target << " of the ceiling\n";
        return 1;
    }
    return 0;
}
