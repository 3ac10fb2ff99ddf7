#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class UploadData;

// Reads an update file (".ccr") into an UploadData: the text form that carries a colour theme,
// and the record-file form whose upload-data record holds Intel-HEX lines grouped into blocks.
// Every byte of such a file comes from outside the program: each line is checked before it is
// used, the images are sized from ranges the whole file has been checked against, and every
// store into an image is bounds-checked again.
//
// Failures are reported as the text the user is shown; the diagnostic line goes to the log.
class UploadFileReader
{
public:
    static constexpr int TitleLineLength = 70;
    static constexpr int BlockHeaderLineLength = 136;
    // Longest line read from a text file; a longer one is cut there.
    static constexpr int MaxTextLineLength = 64 * 1024;

    static bool isTitleLine(const QString &line);
    static bool isBlockHeaderLine(const QString &line);
    // False when the title names none of the known kinds; true otherwise, with the type set only
    // when the kind matches completely.
    static bool detectFileType(const QString &titleLine, int &fileType);

    // The theme names (second line) and the 128 colour bytes (third line) of a colour-theme
    // file. False when the third line has fewer than 128 fields.
    static bool readThemeLines(const QString &namesLine, const QString &coloursLine,
                               QString &theme1Name, QString &theme2Name, QByteArray &colours);

    // The two passes over the lines of the upload-data record: the first checks every line and
    // finds each block's ranges, the second fills the images. `data` must have been reset.
    static bool loadRecordLines(const QStringList &lines, UploadData &data, QString &failure);

    // Everything from the file name to a filled (not yet validated) model.
    static bool loadFile(const QString &fileName, UploadData &data, QString &failure);
};
