/*
 * Connects the windowed agent's notices to Qt widgets: entries are appended to the text box,
 * balloons go to the tray icon, and message and input boxes are modal dialogs owned by padre. When
 * a log is set, escribirConsola, mostrarGlobo and mostrarMensaje also record the entry.
 * escribirDetalle reuses escribirConsola but hides the log for that call unless verbose.
 */
#include "app/avisos_ventana.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <utility>

#include "app/bitacora.h"
#include "tray/cls_systray.h"

AvisosVentana::AvisosVentana(QPlainTextEdit& consola, clsSystray& bandeja, QWidget* padre)
    : consola_(consola), bandeja_(bandeja), padre_(padre) {}

QString AvisosVentana::tituloPorDefecto() {
  const QString nombre = QGuiApplication::applicationDisplayName();
  // An application with no display name gets "Sincronizador Tamsel" as its dialog title.
  return nombre.isEmpty() ? QStringLiteral("Sincronizador Tamsel") : nombre;
}

void AvisosVentana::escribirConsola(const QString& mensaje) {
  // The text box keeps LF only; CR LF and lone CR of an entry become one line break each.
  QString texto = mensaje;
  texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Moving to the end first keeps the insertion at the end even if the user clicked elsewhere in
  // the box; the second move and ensureCursorVisible scroll to the new entry.
  consola_.moveCursor(QTextCursor::End);
  consola_.insertPlainText(texto + QLatin1Char('\n'));
  consola_.moveCursor(QTextCursor::End);
  consola_.ensureCursorVisible();
  // The log receives the unmodified entry, not the normalized text.
  if (bitacora_) bitacora_->anotar(mensaje);
}

void AvisosVentana::escribirDetalle(const QString& mensaje) {
  // Swaps bitacora_ for null when not verbose, so escribirConsola skips the log, then restores it;
  // the entry still appears in the text box either way.
  Bitacora* b = std::exchange(bitacora_, detallado_ ? bitacora_ : nullptr);
  escribirConsola(mensaje);
  bitacora_ = b;
}

void AvisosVentana::mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) {
  bandeja_.ShowBalloonTip(mensaje, icono, titulo, tiempoMs);
  if (bitacora_) bitacora_->anotar(QStringLiteral("[globo] %1: %2").arg(titulo, mensaje));
}

void AvisosVentana::mostrarMensaje(const QString& texto, IconoMensaje icono, const QString& titulo) {
  QMessageBox::Icon tipo = QMessageBox::NoIcon;
  switch (icono) {
    case IconoMensaje::Informacion: tipo = QMessageBox::Information; break;
    case IconoMensaje::Exclamacion: tipo = QMessageBox::Warning; break;
    case IconoMensaje::Error: tipo = QMessageBox::Critical; break;
    case IconoMensaje::Ninguno: break;
  }
  // The message is logged before exec, because exec blocks until the user closes the box.
  if (bitacora_) bitacora_->anotar(QStringLiteral("[mensaje] ") + texto);
  QMessageBox caja(tipo, titulo.isEmpty() ? tituloPorDefecto() : titulo, texto, QMessageBox::Ok, padre_);
  caja.exec();
}

QString AvisosVentana::pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) {
  bool aceptado = false;
  const QString r = QInputDialog::getText(padre_, titulo.isEmpty() ? tituloPorDefecto() : titulo, pregunta,
                                          QLineEdit::Normal, porDefecto, &aceptado);
  // Cancelling gives an empty string even if the field still held the default.
  return aceptado ? r : QString();
}

void AvisosVentana::procesarEventos() { QCoreApplication::processEvents(); }
