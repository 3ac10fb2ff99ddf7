#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class tabSystemInformation;
}

// The system information of the display, C1 and C2 as one grid of labels: a heading row, then
// one row per item with its caption and a value label per unit (the "Comment" row has one
// value label across the three unit columns). Nothing writes the values; the page shows the
// captions.
class tabSystemInformation : public QWidget
{
    Q_OBJECT

public:
    explicit tabSystemInformation(QWidget *parent = nullptr);
    ~tabSystemInformation() override;

private:
    std::unique_ptr<Ui::tabSystemInformation> ui;
};
