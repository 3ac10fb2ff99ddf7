/*
 * Redirects a PDF printer into the temporary of a SafeFileWriter, or into a spool file in the temp
 * folder, and after painting checks the output and has the writer replace the chosen file. The
 * constructor sets the redirection up; commit() restores the printer's file name, checks the
 * header and the end marker, copies spooled bytes through the writer and commits it. The
 * destructor only restores the name. Any failure leaves the reason in m_error.
 */
#include "app/pdfprinttarget.h"

#include "core/safefilewriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// A PDF ends with its end-of-file marker, followed by a line end at most; the engine writes it
// last, so its absence shows a file that was cut short.
constexpr qsizetype EndMarkerWindow = 32;

// Example: for a 1000-byte file commit() reads bytes 0 to 4 and 968 to 999; the marker has to
// appear somewhere in that tail.
bool isCompletePdf(const QByteArray &start, const QByteArray &end)
{
    return start == "%PDF-" && end.contains("%%EOF");
}

QString translated(const char *text)
{
    return QCoreApplication::translate("PdfPrintTarget", text);
}

} // namespace

PdfPrintTarget::PdfPrintTarget(QPrinter *printer) : m_printer(printer)
{
    if (!printer || printer->outputFormat() != QPrinter::PdfFormat
        || printer->outputFileName().isEmpty())
        return;
    m_target = printer->outputFileName();
    m_redirected = true;
    auto writer = std::make_unique<SafeFileWriter>(m_target);
    if (!writer->open()) {
        m_error = writer->errorString();
        qWarning().noquote() << "PdfPrintTarget - not printed -" << m_error;
        // The redirection stays recorded but no writer is kept, so commit() later returns false
        // with this error.
        printer->setOutputFileName(QProcess::nullDevice());
        return;
    }
    QString temporary = writer->temporaryPath();
    // An empty temporary path means the writer has none to name, so the printer paints into a
    // temp-folder spool instead.
    if (temporary.isEmpty()) {
        m_spool = std::make_unique<QTemporaryFile>(
            QDir::tempPath() + QStringLiteral("/vylumivane-print-XXXXXX.pdf"));
        if (!m_spool->open()) {
            m_error = m_spool->errorString();
            m_spool.reset();
            printer->setOutputFileName(QProcess::nullDevice());
            return;
        }
        // The engine opens the file by its name.
        m_spool->close();
        temporary = m_spool->fileName();
    }
    // The writer is kept only once the printer has a file to paint into.
    m_writer = std::move(writer);
    printer->setOutputFileName(temporary);
}

PdfPrintTarget::~PdfPrintTarget()
{
    restore();
}

void PdfPrintTarget::restore()
{
    // After commit() clears m_redirected this does nothing, so the destructor's call is harmless.
    if (m_redirected && m_printer)
        m_printer->setOutputFileName(m_target);
}

bool PdfPrintTarget::commit()
{
    if (!m_redirected)
        return true;
    restore();
    m_redirected = false;
    if (!m_writer)
        return false;
    // Moving both out releases them when commit() returns on any path, and a second commit() sees
    // no redirection.
    const std::unique_ptr<SafeFileWriter> writer = std::move(m_writer);
    const std::unique_ptr<QTemporaryFile> spool = std::move(m_spool);
    QFile printed(spool ? spool->fileName() : writer->temporaryPath());
    if (!printed.open(QIODevice::ReadOnly)) {
        m_error = printed.errorString();
        return false;
    }
    const QByteArray start = printed.read(5);
    // std::max keeps the seek at 0 for a file shorter than the window.
    const bool ended = printed.seek(std::max<qint64>(0, printed.size() - EndMarkerWindow));
    if (!ended || !isCompletePdf(start, printed.read(EndMarkerWindow))) {
        m_error = translated("The PDF could not be written in full (is the disk full?)");
        return false;
    }
    // Only the spool's bytes need copying; otherwise the printer has already painted into the
    // writer's own temporary.
    if (spool && (!printed.seek(0) || !writer->write(printed.readAll()))) {
        m_error = writer->errorString();
        return false;
    }
    // The read handle is closed before the writer puts its temporary in place.
    printed.close();
    if (!writer->commit()) {
        m_error = writer->errorString();
        return false;
    }
    return true;
}
