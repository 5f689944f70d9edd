// The command line of tamsel-sync:
//   tamsel-sync [--config-dir DIR] [--server [https://]HOST[:PORT]] [--headless] [--tick-ms N] [--ticks N]
//               [--reply-timeout-s N] [--log-file PATH] [--verbose]
//   tamsel-sync --status [--config-dir DIR] [--json]
//   tamsel-sync --create-db PATH --client CODE --branch CODE [--name TEXT]
//   tamsel-sync --failed | --retry ID|all | --discard ID  [--config-dir DIR]
//   tamsel-sync --help | --version
// Parsing needs no application object, so the program can choose between a windowed and a
// headless application after reading it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

inline constexpr const char* kVersionPrograma = "0.1.0";
inline constexpr const char* kServidorPorDefecto = "127.0.0.1";
inline constexpr uint16_t kPuertoPorDefecto = 80;
inline constexpr uint16_t kPuertoTLSPorDefecto = 443;
inline constexpr int kIntervaloPorDefecto = 800;
inline constexpr int kEsperaRespuestaPorDefecto = 30;

struct OpcionesLinea {
  enum class Accion { Ejecutar, CrearBase, Estado, Ayuda, Version, Error, Fallidos, Reintentar, Descartar };
  Accion accion = Accion::Ejecutar;
  QString error;  // Accion::Error: what is wrong
  QString textoAyuda;

  // Running the agent.
  QString carpetaConfiguracion;  // empty: the executable's folder
  QString servidor = QString::fromLatin1(kServidorPorDefecto);
  uint16_t puerto = kPuertoPorDefecto;
  bool tls = false;  // the server was given as https://
  bool sinVentana = false;  // --headless
  int intervaloMs = kIntervaloPorDefecto;
  int limiteTics = 0;  // 0: run until quit
  int esperaRespuestaS = kEsperaRespuestaPorDefecto;
  QString rutaBitacora;  // --log-file; empty: the site's file in the state folder
  bool detallado = false;  // --verbose

  // The status command.
  bool json = false;
  qint64 maximoEnvio = 0;  // --max-send-bytes; 0: the default

  // --retry / --discard: the record; 0 with --retry: all.
  int32_t idRegistro = 0;

  // Creating a site database.
  QString rutaBaseNueva;
  QString codigoCliente;
  QString codigoSucursal;
  QString nombre;
};

// argumentos includes the program name first, as QCoreApplication::arguments() gives it.
OpcionesLinea analizarLinea(const QStringList& argumentos);

// Splits "HOST[:PORT]" (an IPv6 address goes in brackets: "[::1]:8080"), optionally after
// "http://" or "https://" (then tls is set, and the port defaults to 443). False when the
// text is not a host with an optional port 1..65535.
bool leerServidor(const QString& texto, QString& host, uint16_t& puerto, bool* tls = nullptr);

// True when no display is reachable: neither DISPLAY nor WAYLAND_DISPLAY is set, or
// QT_QPA_PLATFORM asks for the offscreen platform.
bool sinPantalla();
