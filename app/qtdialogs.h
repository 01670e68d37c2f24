/*
 * A Dialogs implementation that holds a parent widget pointer, which may be null. setParent can
 * change the pointer after construction, so later dialogs attach to the new window. The pointer is
 * never deleted here.
 */
#pragma once

#include "dialogs.h"

// The program's dialogs: QMessageBox and QFileDialog, titled "Вирсалон".
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                    const QString &defaultSuffix) override;
    std::optional<QString> saveFile(const QString &suggestedPath, const QString &filter,
                                    const QString &defaultSuffix) override;
    std::optional<int> chooseItem(const QString &text, const QStringList &items) override;

private:
    QWidget *m_parent;
};
