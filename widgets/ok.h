#ifndef OK_H
#define OK_H

#include <QDialog>

namespace Ui {
class ok;
}

// A message with one button. It has no answer to read.
//
// The class keeps its lower-case name, which every caller uses. A local `bool ok` hides the class
// name in its scope (`ok dlg;` then no longer compiles), so code that shows this dialog names
// such flags otherwise.
class ok : public QDialog
{
    Q_OBJECT

public:
    explicit ok(QWidget *parent = nullptr);
    ~ok() override;

    void setText(const QString &text);

private slots:
    void on_okBtn_clicked();

private:
    Ui::ok *ui;
};

#endif // OK_H
