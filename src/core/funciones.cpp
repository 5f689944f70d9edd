/*
 * Reads the `Acceso` configuration file beside the program and takes the database path and run
 * mode from its first two lines; it also provides date and business-day time helpers. Files are
 * decoded as UTF-8, with a fallback to Windows-1252 through the conversion helpers. The borrowed
 * clock gives the current time, and the borrowed notices show the missing-file message.
 */
#include "core/funciones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/conversiones.h"

Funciones::Funciones(QString carpetaPrograma, Avisos& avisos, Reloj& reloj)
    : carpetaPrograma_(std::move(carpetaPrograma)), avisos_(avisos), reloj_(reloj) {}

QString Funciones::rutaAcceso() const { return carpetaPrograma_ + QStringLiteral("/Acceso"); }

QStringList Funciones::leerLineasArchivo(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {QString(), QString(), QString()};
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return {QString(), QString(), QString()};
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // Stateless decoding over the whole buffer: a single invalid sequence sets hasError, and the
  // entire file is then re-read as Windows-1252.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString texto = utf8.decode(bytes);
  // Written on Windows the file is in the ANSI code page.
  if (utf8.hasError()) texto = vb::desdeWindows1252(bytes);

  QStringList lineas;
  qsizetype inicio = 0;
  const qsizetype n = texto.size();
  // CR LF counts as one break: "a\r\nb" gives "a", "b" and then the trailing empty entry, and a
  // final break adds no extra line before it.
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = texto[i];
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      lineas.append(texto.mid(inicio, i - inicio));
      if (c == QLatin1Char('\r') && i + 1 < n && texto[i + 1] == QLatin1Char('\n')) ++i;
      inicio = i + 1;
    }
  }
  if (inicio < n) lineas.append(texto.mid(inicio));
  lineas.append(QString());
  return lineas;
}

QString Funciones::getRutaBaseDatos() const {
  const QString ruta = rutaAcceso();
  if (!QFileInfo::exists(ruta)) {
    avisos_.mostrarMensaje(QStringLiteral("No se encuentra archivo de configuracion"), IconoMensaje::Ninguno);
    return QString();
  }
  return rutaBaseEnAcceso(ruta);
}

QString Funciones::rutaBaseEnAcceso(const QString& rutaAcceso) {
  const QString linea = leerLineasArchivo(rutaAcceso).value(0).trimmed();
  // An absolute path is returned as written; a relative one is resolved against the folder of
  // `Acceso` and cleaned.
  if (linea.isEmpty() || !QDir::isRelativePath(linea)) return linea;
  return QDir::cleanPath(QFileInfo(rutaAcceso).absoluteDir().filePath(linea));
}

QString Funciones::getModoEjecucion() const {
  const QString linea = leerLineasArchivo(rutaAcceso()).value(1);
  // A line of 12 characters or fewer gives an empty mode.
  return vb::Trim(linea.mid(12));
}

QString Funciones::formatearFecha(const Variant& valor) {
  if (!vb::IsDate(valor)) return QString();
  return vb::CDate(valor).date().toString(QStringLiteral("yyyy/MM/dd"));
}

double Funciones::getMinutosDia() const { return minutosDelDia(reloj_.ahora().time()); }

double Funciones::minutosDelDia(const QTime& hora) {
  int horas = hora.hour();
  // 03:10 counts as 27:10, giving 1630, so the hours after midnight sort after the evening.
  if (horas < 5) horas += 24;
  return horas * 60.0 + hora.minute();
}

// A lone LF gets a CR before it, a lone CR gets an LF after it, and CR LF is copied unchanged:
// "a\nb\rc" gives "a\r\nb\r\nc".
QString normalizarSaltos(const QString& texto) {
  QString r;
  r.reserve(texto.size() + texto.size() / 16);
  QChar anterior;
  bool pendiente = false;  // a CR was written and its LF may be missing
  for (const QChar c : texto) {
    if (pendiente && c != QLatin1Char('\n')) {
      r.append(QLatin1Char('\n'));
      r.append(c);
      pendiente = false;
    } else if (c == QLatin1Char('\n')) {
      if (anterior != QLatin1Char('\r')) r.append(QLatin1Char('\r'));
      r.append(c);
      pendiente = false;
    } else if (c == QLatin1Char('\r')) {
      r.append(c);
      pendiente = true;
    } else {
      r.append(c);
    }
    anterior = c;
  }
  return r;
}
