// General functions of the program: the configuration file `Acceso` beside the executable
// (line 1 the database path, line 2 a 12-character label and the run mode), the date text used
// in SQL date literals, and the minutes of the business day (05:00 to 04:59).
#pragma once

#include <QString>
#include <QTime>
#include <QStringList>

#include "core/puertos.h"
#include "core/variant.h"

class Funciones {
 public:
  // carpetaPrograma: the folder that holds `Acceso` (the executable's folder).
  Funciones(QString carpetaPrograma, Avisos& avisos, Reloj& reloj);

  // The lines of a text file followed by one empty entry; three empty entries when the file
  // cannot be read. Lines may end with CR LF, LF or CR. UTF-8 text is read as such, anything
  // else as Windows-1252.
  static QStringList leerLineasArchivo(const QString& ruta);

  // Line 1 of `Acceso` without surrounding spaces; a relative path is taken from the folder
  // of `Acceso`. When the file is missing, shows "No se encuentra archivo de configuracion"
  // (at every call) and returns an empty text.
  QString getRutaBaseDatos() const;
  // Line 2 of `Acceso` without its first 12 characters and without surrounding spaces.
  QString getModoEjecucion() const;

  // "yyyy/MM/dd" of a date or of a text that reads as a date; empty otherwise.
  static QString formatearFecha(const Variant& valor);
  // Current time of day in minutes, hours below 5 counted as 24 to 28: 04:59 gives 1739.
  double getMinutosDia() const;
  // Minutes of a business day that runs from 05:00 to 04:59 (seconds ignored).
  static double minutosDelDia(const QTime& hora);

  QString rutaAcceso() const;
  // The database path that the `Acceso` at rutaAcceso names (see getRutaBaseDatos); empty when
  // the file is missing or its first line is empty. Shows nothing.
  static QString rutaBaseEnAcceso(const QString& rutaAcceso);

 private:
  QString carpetaPrograma_;
  Avisos& avisos_;
  Reloj& reloj_;
};

// A copy of the text with bare line breaks completed to CR LF, for display.
QString normalizarSaltos(const QString& texto);
