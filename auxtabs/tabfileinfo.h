#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class tabFileInfo;
}

// One tree of file information without a header, in an untitled box.
class tabFileInfo : public QDialog
{
    Q_OBJECT

public:
    explicit tabFileInfo(QWidget *parent = nullptr);
    ~tabFileInfo() override;

private:
    std::unique_ptr<Ui::tabFileInfo> ui;
};
