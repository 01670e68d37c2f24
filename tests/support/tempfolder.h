#pragma once

// A temporary folder made the current directory for the lifetime of the
// object; the previous current directory comes back afterwards. The program
// reads its data files from the current folder, so a test that writes its
// own files here is read as the program would read them. Needs Qt Core only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TempFolder {
public:
    TempFolder() : m_previous(QDir::currentPath())
    {
        if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
            qFatal("cannot make a temporary folder current");
    }
    ~TempFolder() { QDir::setCurrent(m_previous); }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes the file whole; a test that cannot write its own files stops.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write test file %s", qPrintable(filePath(name)));
    }
    void remove(const QString &name) const { QFile::remove(filePath(name)); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
