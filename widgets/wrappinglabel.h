#pragma once

#include <QLabel>

class QTextLayout;

// A label that never cuts its text off: the text wraps at word boundaries, and a word wider than
// a line (a long file name) wraps where it has to. The label asks for the width of its longest
// line up to a comfortable reading measure, and for the height its wrapped text takes at that
// width, so a dialog laid out around it grows to show all of it.
//
// Drawn in the label's foreground colour (a style sheet's "color" included) within its contents
// rectangle, aligned as the label's alignment says.
class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The widest the text runs before it wraps: about seventy characters, and no more than fits
    // on the label's screen beside a dialog's frame and margins.
    int maximumTextWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays `layout` out in lines at most `width` wide; returns the height the lines take.
    qreal layOut(QTextLayout &layout, qreal width) const;
    int naturalTextWidth() const;
    // Frame, margins and indent around the text.
    QSize extra() const;
};
