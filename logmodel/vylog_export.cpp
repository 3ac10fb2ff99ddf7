// VyLog's exports beside the log file: the UDDF document of the shown session and the CSV of the
// controllers' logging memories.

#include "logmodel/vylog.h"

#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfexporter.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"

int VyLog::exportUddf(bool anonymous)
{
    if (!m_loaded || !m_currentSession || m_currentSession->diveHeaders().isEmpty())
        return UddfNotWritten;

    // The summary kept in the dive information describes the session that was current when the
    // load ended; the user may have chosen another one since. The document's summary figures
    // must describe the session whose samples it carries.
    VyLogInformation summary;
    int diveSamples = 0;
    summariseSession(*m_currentSession, summary, diveSamples);

    UddfExporter exporter(*m_currentSession, *m_information, summary, m_memoryImage,
                          m_loggingFormat);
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
    if (m_fileName.isEmpty())
        return false;
    return ControllerLogCsv::write(m_memoryImage, m_loggingFormat,
                                   ControllerLogCsv::fileName(m_fileName));
}
