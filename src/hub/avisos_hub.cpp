/*
 * Writes each notice as one line on standard error, putting the title before the text where the
 * method has one. pedirTexto logs the question and returns its default without waiting for input.
 */
#include "hub/avisos_hub.h"

#include <QTextStream>

namespace hub {

namespace {
void linea(const QString& texto) {
  QTextStream err(stderr);
  err << texto << Qt::endl;
}
}  // namespace

void AvisosHub::escribirConsola(const QString& mensaje) { linea(mensaje.trimmed()); }

void AvisosHub::mostrarGlobo(const QString& mensaje, int, const QString& titulo, int) {
  linea(titulo + QStringLiteral(": ") + mensaje);
}

void AvisosHub::mostrarMensaje(const QString& texto, IconoMensaje, const QString& titulo) {
  linea(titulo.isEmpty() ? texto : titulo + QStringLiteral(": ") + texto);
}

QString AvisosHub::pedirTexto(const QString& pregunta, const QString&, const QString& porDefecto) {
  linea(pregunta + QStringLiteral(" -> ") + porDefecto);
  return porDefecto;
}

}  // namespace hub
