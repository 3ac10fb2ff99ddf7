// VyLog's exports beside the log file: the UDDF document of the shown session and the CSV of the
// controllers' logging memories.

#include "logmodel/vylog.h"

#include "core/safefilewriter.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfexporter.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"

namespace {

const QLatin1String CsvNotLoadedText("Controller logging not exported: no log is loaded");
const QLatin1String CsvNotWrittenText("Unable to write the controller logging file");

} // namespace

const VyLogSession *VyLog::uddfSession() const
{
    if (!m_loaded || !m_currentSession)
        return nullptr;
    if (UddfExporter::holdsDive(*m_currentSession))
        return m_currentSession;
    // The session on show is a power-on at the surface; the log's dive is what its document
    // describes. Of several, the newest (an unknown start counts as the oldest; then the later
    // one in the file).
    const VyLogSession *newest = nullptr;
    for (const VyLogSession *session : std::as_const(m_sessions)) {
        if (!UddfExporter::holdsDive(*session))
            continue;
        if (!newest || !newest->startOfDiveDateTime().isValid()
            || (session->startOfDiveDateTime().isValid()
                && session->startOfDiveDateTime().dateTime()
                    >= newest->startOfDiveDateTime().dateTime())) {
            newest = session;
        }
    }
    return newest;
}

int VyLog::exportUddf(bool anonymous)
{
    if (!m_loaded || !m_currentSession)
        return UddfNotWritten;
    const VyLogSession *session = uddfSession();
    if (!session)
        return UddfNoDive;

    // The summary kept in the dive information describes the session that was current when the
    // load ended; the user may have chosen another one since, or that one holds no dive. The
    // document's summary figures must describe the session whose samples it carries.
    VyLogInformation summary;
    int diveSamples = 0;
    summariseSession(*session, summary, diveSamples);

    UddfExporter exporter(*session, *m_information, summary, m_memoryImage, m_loggingFormat);
    if (exporter.exportTo(UddfWriter::fileNameFor(m_fileName), anonymous)
        != UddfExporter::Written) {
        if (!exporter.errorText().isEmpty())
            m_errorText = exporter.errorText();
        return UddfNotWritten;
    }
    return UddfWritten;
}

bool VyLog::exportControllerLogs()
{
    // A log whose load failed keeps its file name but not its memory image: writing would
    // replace an earlier CSV with one of empty memories.
    if (!m_loaded || m_fileName.isEmpty()) {
        m_errorText = CsvNotLoadedText;
        return false;
    }
    const QString target = ControllerLogCsv::fileName(m_fileName);
    QString reason;
    if (!ControllerLogCsv::write(m_memoryImage, m_loggingFormat, target, &reason)) {
        // A refused target says why in its own words; other failures keep the general text.
        m_errorText = SafeFileWriter::isReplaceable(target) ? QString(CsvNotWrittenText) : reason;
        return false;
    }
    return true;
}
