#pragma once

#include <QString>

#include <memory>

class QPrinter;
class QTemporaryFile;

// Prints a PDF file whole or not at all. Qt's PDF engine empties the chosen file when painting
// begins and writes it piece by piece, so a full disk or a killed program would leave neither the
// old file nor the new one. Built after the print dialog and before painting, this points a
// printer that prints to a PDF file at a temporary file of its own; commit(), after painting,
// puts the finished PDF under the chosen name through SafeFileWriter, which replaces the old file
// only once the new one is wholly written, and restores the printer's file name. A printer that
// prints to a printer, or to a file in another format, is left alone.
//
//     PdfPrintTarget target(&printer);
//     ... paint on the printer, painter ended ...
//     if (!target.commit())
//         tell the user target.errorString(); the old file is as it was
class PdfPrintTarget
{
public:
    explicit PdfPrintTarget(QPrinter *printer);
    // Restores the printer's file name if commit() was not called; nothing is written then.
    ~PdfPrintTarget();
    PdfPrintTarget(const PdfPrintTarget &) = delete;
    PdfPrintTarget &operator=(const PdfPrintTarget &) = delete;

    // True when the printer prints to a PDF file and now paints into the temporary.
    bool isRedirected() const { return m_temporary != nullptr; }
    // The file the user chose (empty when the printer was left alone).
    QString fileName() const { return m_target; }

    // After painting: writes the printed PDF over the chosen file. True when it is in place, or
    // when the printer was left alone; false, with errorString(), when the PDF was not complete or
    // could not be written, and the old file is kept. Restores the printer's file name either way.
    bool commit();
    QString errorString() const { return m_error; }

private:
    void restore();

    QPrinter *m_printer;
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_temporary;
    QString m_error;
};
