#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class tabPreDive;
}

// The pre-dive checks on one scrolling page: a power-on section (summary grid and nine panels
// of status lamps, POSTs, connectivity, scrubber gauge, temperatures, PPO2 and batteries), a
// calibration row (oxygen cells and CO2 sensor) and a power-off section. Its lamps stay as a
// new LED leaves them and its values show their placeholder texts.
class tabPreDive : public QWidget
{
    Q_OBJECT

public:
    explicit tabPreDive(QWidget *parent = nullptr);
    ~tabPreDive() override;

private:
    std::unique_ptr<Ui::tabPreDive> ui;
};
