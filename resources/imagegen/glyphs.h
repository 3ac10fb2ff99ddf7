#ifndef GLYPHS_H
#define GLYPHS_H

#include <QColor>

class QPainter;

// Colours a glyph is drawn in. `ink` carries the outlines, `accent` the yellow fills of the
// house style, `paper` whatever must read as a knock-out over ink (the "i" of the info mark),
// `mark` the lines drawn over an accent fill (arrows in a disc, the tag on a page); without one
// they take the ink. A glyph for a dark background has light ink and dark marks.
struct GlyphPalette
{
    QColor ink;
    QColor accent;
    QColor paper;
    QColor mark = QColor();

    QColor markColour() const { return mark.isValid() ? mark : ink; }
};

// Every glyph draws itself into a 24 x 24 design grid; the caller scales the painter so that the
// grid fills the glyph's box. Strokes are 2 grid units wide unless a glyph says otherwise.
using GlyphFunction = void (*)(QPainter &, const GlyphPalette &);

namespace Glyphs {
void openFolder(QPainter &p, const GlyphPalette &c);
void folder(QPainter &p, const GlyphPalette &c);
void exchange(QPainter &p, const GlyphPalette &c);
void floppy(QPainter &p, const GlyphPalette &c);
void uddfDocument(QPainter &p, const GlyphPalette &c);
void chartOptions(QPainter &p, const GlyphPalette &c);
void previous(QPainter &p, const GlyphPalette &c);
void next(QPainter &p, const GlyphPalette &c);
void first(QPainter &p, const GlyphPalette &c);
void last(QPainter &p, const GlyphPalette &c);
void home(QPainter &p, const GlyphPalette &c);
void dirTree(QPainter &p, const GlyphPalette &c);
void clockSync(QPainter &p, const GlyphPalette &c);
void headset(QPainter &p, const GlyphPalette &c);
void magnifier(QPainter &p, const GlyphPalette &c);
void plug(QPainter &p, const GlyphPalette &c);
void paperPlane(QPainter &p, const GlyphPalette &c);
void info(QPainter &p, const GlyphPalette &c);
void downloadTray(QPainter &p, const GlyphPalette &c);
void uploadTray(QPainter &p, const GlyphPalette &c);
// The same with the arrow in the accent colour, for dark buttons.
void downloadTrayAccent(QPainter &p, const GlyphPalette &c);
void uploadTrayAccent(QPainter &p, const GlyphPalette &c);
void chevronDown(QPainter &p, const GlyphPalette &c);
void chevronUp(QPainter &p, const GlyphPalette &c);
void triangleDown(QPainter &p, const GlyphPalette &c);
void triangleUp(QPainter &p, const GlyphPalette &c);
void levelUp(QPainter &p, const GlyphPalette &c);
void trash(QPainter &p, const GlyphPalette &c);
void undo(QPainter &p, const GlyphPalette &c);
void redo(QPainter &p, const GlyphPalette &c);
void largeDownload(QPainter &p, const GlyphPalette &c);
void largeUpload(QPainter &p, const GlyphPalette &c);
void appMark(QPainter &p, const GlyphPalette &c);
} // namespace Glyphs

#endif // GLYPHS_H
