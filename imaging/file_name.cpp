#include "imaging/file_name.h"

void MCFileName::Split()
{
    m_szDrive.clear();
    const qsizetype slash = m_strPath.lastIndexOf(u'/');
    m_szDir = slash < 0 ? QString() : m_strPath.left(slash + 1);
    const QString rest = slash < 0 ? m_strPath : m_strPath.mid(slash + 1);
    const qsizetype dot = rest.lastIndexOf(u'.');
    m_szFname = dot < 0 ? rest : rest.left(dot);
    m_szExt = dot < 0 ? QString() : rest.mid(dot);
}

QString MCFileName::GetFileName()
{
    Split();
    return m_szFname + m_szExt;
}

QString MCFileName::GetFolder()
{
    Split();
    QString folder = m_szDrive + m_szDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString GetFileNameFromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return name.isEmpty() ? path : name;
}
