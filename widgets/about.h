#ifndef ABOUT_H
#define ABOUT_H

#include <QDialog>

namespace Ui {
class About;
}

// The product name and version, the maker's contact block and a link to the maker's home page.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget *parent = nullptr);
    ~About() override;

private slots:
    void on_closeBtn_clicked();

private:
    Ui::About *ui;
};

#endif // ABOUT_H
