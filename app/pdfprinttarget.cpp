#include "app/pdfprinttarget.h"

#include "core/safefilewriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryFile>

namespace {

// A PDF ends with its end-of-file marker, followed by a line end at most; the engine writes it
// last, so its absence shows a file that was cut short.
constexpr qsizetype EndMarkerWindow = 32;

bool isCompletePdf(const QByteArray &bytes)
{
    return bytes.startsWith("%PDF-") && bytes.right(EndMarkerWindow).contains("%%EOF");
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
    auto temporary = std::make_unique<QTemporaryFile>(
        QDir::tempPath() + QStringLiteral("/vylumivane-print-XXXXXX.pdf"));
    if (!temporary->open()) {
        // Printed in place as before: better than no print at all.
        qWarning().noquote() << "PdfPrintTarget - no temporary file for the PDF -"
                             << temporary->errorString();
        return;
    }
    // The engine opens the file by its name.
    temporary->close();
    m_target = printer->outputFileName();
    m_temporary = std::move(temporary);
    printer->setOutputFileName(m_temporary->fileName());
}

PdfPrintTarget::~PdfPrintTarget()
{
    restore();
}

void PdfPrintTarget::restore()
{
    if (m_temporary && m_printer)
        m_printer->setOutputFileName(m_target);
}

bool PdfPrintTarget::commit()
{
    if (!m_temporary)
        return true;
    restore();
    const std::unique_ptr<QTemporaryFile> temporary = std::move(m_temporary);
    QFile printed(temporary->fileName());
    if (!printed.open(QIODevice::ReadOnly)) {
        m_error = printed.errorString();
        return false;
    }
    const QByteArray bytes = printed.readAll();
    printed.close();
    if (!isCompletePdf(bytes)) {
        m_error = translated("The PDF could not be written in full (is the disk full?)");
        return false;
    }
    QString error;
    if (!SafeFileWriter::writeFile(m_target, bytes, &error)) {
        m_error = error;
        return false;
    }
    return true;
}
