#include "app/avisos_consola.h"

#include <QCoreApplication>
#include <QFileDevice>

#include "tray/cls_systray.h"

AvisosConsola::AvisosConsola(QIODevice& salida, QIODevice& errores) : salida_(salida), errores_(errores) {}

QString AvisosConsola::enUnaLinea(const QString& texto) {
  QString s = texto;
  s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  s.replace(QLatin1Char('\r'), QLatin1String("\\n"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return s;
}

void AvisosConsola::escribir(QIODevice& destino, const QString& linea) {
  destino.write((linea + QLatin1Char('\n')).toUtf8());
  // Scripts read the output while the agent runs: nothing may wait in a buffer.
  if (auto* archivo = qobject_cast<QFileDevice*>(&destino)) archivo->flush();
}

void AvisosConsola::escribirLinea(const QString& linea) { escribir(salida_, enUnaLinea(linea)); }

void AvisosConsola::escribirConsola(const QString& mensaje) { escribir(salida_, enUnaLinea(mensaje)); }

void AvisosConsola::mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) {
  if (bandeja_)
    bandeja_->ShowBalloonTip(mensaje, icono, titulo, tiempoMs);
  else
    escribirLinea(QStringLiteral("[globo] %1: %2").arg(titulo, mensaje));
}

void AvisosConsola::mostrarMensaje(const QString& texto, IconoMensaje /*icono*/, const QString& titulo) {
  const QString encabezado = titulo.isEmpty() ? QStringLiteral("[mensaje] ") : QStringLiteral("[mensaje] %1: ").arg(titulo);
  escribir(errores_, encabezado + enUnaLinea(texto));
}

QString AvisosConsola::pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) {
  escribir(errores_, QStringLiteral("[entrada] %1: %2 -> %3").arg(titulo, enUnaLinea(pregunta), porDefecto));
  return porDefecto;
}

void AvisosConsola::procesarEventos() { QCoreApplication::processEvents(); }
