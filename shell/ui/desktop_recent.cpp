/*
 * Records one use of a file in the shared XBEL recent-files list without disturbing anything else
 * in it. AddDesktopRecent loads the file, or builds a new xbel root, and finds or appends the
 * bookmark for the file's URL. It then finds or appends that bookmark's freedesktop metadata block
 * and sets the MIME type and this program's application entry. The whole document is written back
 * through QSaveFile. Child and each lookup loop reuse the first matching element and append one
 * otherwise, so repeated calls for the same file and program update a single bookmark and a single
 * application element. DesktopMimeType supplies the mimeType argument.
 */
#include "shell/ui/desktop_recent.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace vqtts {

namespace {

const QString kBookmarkNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// The element child of parent named name, made (last) when there is none.
QDomElement Child(QDomDocument& document, QDomElement parent, const QString& name) {
  // Only the first element with that name is reused; later duplicates are left as they are.
  QDomElement child = parent.firstChildElement(name);
  if (child.isNull()) child = parent.appendChild(document.createElement(name)).toElement();
  return child;
}

// text as one single-quoted shell word.
QString ShellQuoted(QString text) {
  // Each embedded quote closes the word, adds an escaped quote and reopens it, e.g. it's becomes
  // 'it'\''s'.
  return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
         QLatin1Char('\'');
}

// How GLib stores the command that opens a file with program ("%u" the file): the command line,
// itself quoted as one shell word.
QString StoredCommand(const QString& program) {
  // A program path made only of these characters needs no quoting. Any other path, e.g. one with a
  // space, is quoted first, so /opt/my app/v gives '/opt/my app/v' %u, and that whole line is then
  // quoted again as one word.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
  return ShellQuoted((plain.match(program).hasMatch() ? program : ShellQuoted(program)) +
                     QStringLiteral(" %u"));
}

}  // namespace

QString DesktopMimeType(const QString& path) {
  // Compared case-insensitively so that .VQTTS gets the same type without consulting the MIME
  // database.
  if (path.endsWith(QStringLiteral(".vqtts"), Qt::CaseInsensitive))
    return QStringLiteral("application/x-vqtts");
  return QMimeDatabase().mimeTypeForFile(path).name();
}

bool AddDesktopRecent(const QString& xbelPath, const QString& path, const QString& mimeType,
                      const DesktopRecentApp_Struct& app, QString& error) {
  QDomDocument document;
  QFile existing(xbelPath);
  if (existing.exists()) {
    // The size is checked before reading, so an oversized file is never loaded, and like every
    // failure before the write it leaves the file untouched.
    if (existing.size() > kDesktopRecentLimit) {
      error = xbelPath + QStringLiteral(": too large");
      return false;
    }
    if (!existing.open(QIODevice::ReadOnly)) {
      error = xbelPath + QStringLiteral(": ") + existing.errorString();
      return false;
    }
    QString message;
    int line = 0;
    // Namespace processing is off, so prefixed names such as bookmark:application stay plain tag
    // names, which is why every lookup below uses the prefixed strings. A well-formed file whose
    // root is not xbel is rejected too.
    if (!document.setContent(existing.readAll(), false, &message, &line) ||
        document.documentElement().tagName() != QLatin1String("xbel")) {
      error = xbelPath + QStringLiteral(":%1: not XBEL: ").arg(line) + message;
      return false;
    }
    existing.close();
  } else {
    // A new file starts with an XML declaration and an xbel root of version 1.0.
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("xbel"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    document.appendChild(root);
  }
  QDomElement root = document.documentElement();
  // The prefixes the desktop's readers expect.
  root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNamespace);
  root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNamespace);

  // Bookmarks are matched by comparing parsed QUrl values of the absolute path rather than the raw
  // href text.
  const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  QDomElement bookmark;
  for (QDomElement b = root.firstChildElement(QStringLiteral("bookmark")); !b.isNull();
       b = b.nextSiblingElement(QStringLiteral("bookmark"))) {
    if (QUrl(b.attribute(QStringLiteral("href"))) == url) {
      bookmark = b;
      break;
    }
  }
  if (bookmark.isNull()) {
    bookmark = root.appendChild(document.createElement(QStringLiteral("bookmark"))).toElement();
    // The href is stored as the URL's percent-encoded form.
    bookmark.setAttribute(QStringLiteral("href"), QString::fromLatin1(url.toEncoded()));
    // added is written only when the bookmark is created; modified and visited are refreshed on
    // every call.
    bookmark.setAttribute(QStringLiteral("added"), now);
  }
  bookmark.setAttribute(QStringLiteral("modified"), now);
  bookmark.setAttribute(QStringLiteral("visited"), now);

  QDomElement metadata;
  QDomElement info = Child(document, bookmark, QStringLiteral("info"));
  for (QDomElement m = info.firstChildElement(QStringLiteral("metadata")); !m.isNull();
       m = m.nextSiblingElement(QStringLiteral("metadata"))) {
    // Only the metadata block owned by freedesktop.org is edited; blocks of other owners are kept
    // untouched.
    if (m.attribute(QStringLiteral("owner")) == QLatin1String("http://freedesktop.org")) {
      metadata = m;
      break;
    }
  }
  if (metadata.isNull()) {
    metadata = info.appendChild(document.createElement(QStringLiteral("metadata"))).toElement();
    metadata.setAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
  }
  // The MIME type is overwritten on every call, so the latest mimeType wins.
  Child(document, metadata, QStringLiteral("mime:mime-type"))
      .setAttribute(QStringLiteral("type"), mimeType);
  QDomElement applications = Child(document, metadata, QStringLiteral("bookmark:applications"));
  QDomElement application;
  for (QDomElement a = applications.firstChildElement(QStringLiteral("bookmark:application"));
       !a.isNull(); a = a.nextSiblingElement(QStringLiteral("bookmark:application"))) {
    // Applications are matched by name, and their exec command is replaced each time, so a moved
    // program file takes effect on the next use.
    if (a.attribute(QStringLiteral("name")) == app.Name) {
      application = a;
      break;
    }
  }
  if (application.isNull()) {
    application =
        applications.appendChild(document.createElement(QStringLiteral("bookmark:application")))
            .toElement();
    application.setAttribute(QStringLiteral("name"), app.Name);
  }
  application.setAttribute(QStringLiteral("exec"), StoredCommand(app.Program));
  application.setAttribute(QStringLiteral("modified"), now);
  // A missing or non-numeric count reads as 0, so the first use stores 1 and a stored 3 becomes 4.
  application.setAttribute(QStringLiteral("count"),
                           application.attribute(QStringLiteral("count")).toInt() + 1);

  // The result is ignored; a directory that cannot be made shows up as an open failure below.
  QDir().mkpath(QFileInfo(xbelPath).absolutePath());
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old list in place.
  QSaveFile file(xbelPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(document.toByteArray(2)) < 0 ||
      !file.commit()) {
    error = xbelPath + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

}  // namespace vqtts
