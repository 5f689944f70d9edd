/*
 * Routes the headless agent's notices. Each entry either goes through the log, when one is set, or
 * is written straight to the output device as one flushed line. Routine entries (escribirDetalle
 * and escribirLinea) are dropped when a log is set without verbose, while escribirConsola always
 * goes through. Message boxes and input prompts are printed on the error device without blocking,
 * and a prompt returns its default.
 */
#include "app/avisos_consola.h"

#include <QCoreApplication>
#include <QFileDevice>

#include "app/bitacora.h"
#include "tray/cls_systray.h"

AvisosConsola::AvisosConsola(QIODevice& salida, QIODevice& errores) : salida_(salida), errores_(errores) {}

QString AvisosConsola::enUnaLinea(const QString& texto) { return Bitacora::enUnaLinea(texto); }

// The flush only reaches a QFileDevice; any other device keeps its own buffering.
void AvisosConsola::escribir(QIODevice& destino, const QString& linea) {
  destino.write((linea + QLatin1Char('\n')).toUtf8());
  // Scripts read the output while the agent runs: nothing may wait in a buffer.
  if (auto* archivo = qobject_cast<QFileDevice*>(&destino)) archivo->flush();
}

void AvisosConsola::salidaNormal(const QString& linea) {
  if (bitacora_)
    bitacora_->anotar(linea);
  else
    escribir(salida_, enUnaLinea(linea));
}

void AvisosConsola::escribirLinea(const QString& linea) {
  if (bitacora_ && !detallado_) return;
  salidaNormal(linea);
}

void AvisosConsola::escribirConsola(const QString& mensaje) { salidaNormal(mensaje); }

void AvisosConsola::escribirDetalle(const QString& mensaje) {
  if (bitacora_ && !detallado_) return;
  salidaNormal(mensaje);
}

// Without a log, or when verbose, the balloon is not written here; with no bandeja set it then
// goes out through escribirLinea instead.
void AvisosConsola::mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) {
  // A balloon is an event worth keeping; the stand-in's own line is a routine one.
  if (bitacora_ && !detallado_) salidaNormal(QStringLiteral("[globo] %1: %2").arg(titulo, mensaje));
  if (bandeja_)
    bandeja_->ShowBalloonTip(mensaje, icono, titulo, tiempoMs);
  else
    escribirLinea(QStringLiteral("[globo] %1: %2").arg(titulo, mensaje));
}

void AvisosConsola::mostrarMensaje(const QString& texto, IconoMensaje /*icono*/, const QString& titulo) {
  const QString encabezado = titulo.isEmpty() ? QStringLiteral("[mensaje] ") : QStringLiteral("[mensaje] %1: ").arg(titulo);
  escribir(errores_, encabezado + enUnaLinea(texto));
  // The log gets the original text, because anotar folds line breaks itself.
  if (bitacora_) bitacora_->anotar(encabezado + texto);
}

QString AvisosConsola::pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) {
  // The prompt line shows the default after "->", and that default is the answer, so a run never
  // waits for input.
  escribir(errores_, QStringLiteral("[entrada] %1: %2 -> %3").arg(titulo, enUnaLinea(pregunta), porDefecto));
  return porDefecto;
}

void AvisosConsola::procesarEventos() { QCoreApplication::processEvents(); }
