#pragma once

#include <QString>

#include <memory>

class QPrinter;
class QTemporaryFile;
class SafeFileWriter;

// Prints a PDF file whole or not at all. Qt's PDF engine empties the chosen file when painting
// begins and writes it piece by piece, so a full disk or a killed program would leave neither the
// old file nor the new one. Built after the print dialog and before painting, this opens a
// SafeFileWriter on the chosen file and points a printer that prints to a PDF file at the
// writer's temporary beside it; commit(), after painting, checks the PDF is whole and has the
// writer put it under the chosen name, and restores the printer's file name. So a print is
// written, refused (a link, a write-protected file) and cleaned up after a kill like any other
// file the program writes, and nothing of it goes to the temporary folder (only where the system
// has no name for the open temporary does the printer paint into a file there, whose bytes the
// writer then writes). When the chosen file is refused, or no temporary can be made beside it, the
// printer paints into the null device and commit() says why: nothing is printed into the chosen
// file itself. A printer that prints to a printer, or to a file in another format, is left alone.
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

    // True when the printer prints to a PDF file and now paints elsewhere than into it.
    bool isRedirected() const { return m_redirected; }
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
    bool m_redirected = false;
    // Open while the printer paints into its temporary; none when the chosen file was refused.
    std::unique_ptr<SafeFileWriter> m_writer;
    // Where the writer's temporary cannot be named for the printer (no such name on this
    // system): the printer paints here, and commit() writes the bytes through the writer.
    std::unique_ptr<QTemporaryFile> m_spool;
    QString m_error;
};
