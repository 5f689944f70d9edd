// tamsel-sync: the synchronisation agent of a point-of-sale site. Reads the command line,
// then either creates a site database, or runs the agent: with its window and tray icon when
// a display is available, headless (everything on standard output) otherwise.
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "app/avisos_consola.h"
#include "app/comandos_fallidos.h"
#include "app/bitacora.h"
#include "app/consulta_estado.h"
#include "app/frm_sincronizador.h"
#include "app/opciones_linea.h"
#include "app/sincronizador.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "db/crear_base.h"
#include "tray/cls_systray.h"

namespace {

const QString kYaEnEjecucion = QStringLiteral("La Aplicación ya esta en ejecución");

void escribir(FILE* destino, const QString& texto) {
  std::fputs(texto.toLocal8Bit().constData(), destino);
  std::fflush(destino);
}

int crearBase(const OpcionesLinea& o) {
  if (QFileInfo::exists(o.rutaBaseNueva)) {
    escribir(stderr, QStringLiteral("tamsel-sync: ya existe %1; no se sobrescribe\n").arg(o.rutaBaseNueva));
    return 1;
  }
  try {
    const QString sitio = db::crearBaseDatos(o.rutaBaseNueva, o.codigoCliente, o.codigoSucursal, o.nombre, QDate::currentDate());
    escribir(stdout, sitio + QLatin1Char('\n'));
    return 0;
  } catch (const ErrorVB& e) {
    escribir(stderr, QStringLiteral("tamsel-sync: no se pudo crear %1: %2\n").arg(o.rutaBaseNueva, e.descripcion()));
  } catch (const std::exception& e) {
    escribir(stderr, QStringLiteral("tamsel-sync: no se pudo crear %1: %2\n")
                         .arg(o.rutaBaseNueva, QString::fromLocal8Bit(e.what())));
  }
  return 1;
}

// SIGTERM and SIGINT end the agent as the Quit menu entry does, so the tray icon is removed
// and the folder's lock released; the handler only writes to a pipe that the event loop reads.
int tuberiaSenales[2] = {-1, -1};

void alRecibirSenal(int) {
  const char c = 1;
  if (::write(tuberiaSenales[1], &c, 1) < 0) return;
}

void instalarSenales() {
  // A reader that went away must not kill the agent through its standard output.
  std::signal(SIGPIPE, SIG_IGN);
  if (::pipe(tuberiaSenales) != 0) return;
  auto* aviso = new QSocketNotifier(tuberiaSenales[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(aviso, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
    char c = 0;
    if (::read(tuberiaSenales[0], &c, 1) < 0) return;
    QCoreApplication::exit(0);
  });
  struct sigaction accion {};
  accion.sa_handler = alRecibirSenal;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &accion, nullptr);
  sigaction(SIGINT, &accion, nullptr);
}

// True when another agent holds the folder's lock. A lock that cannot be made for another
// reason (a read-only folder) does not stop the agent; it is reported.
bool otraInstancia(QLockFile& bloqueo) {
  if (bloqueo.tryLock(0)) return false;
  if (bloqueo.error() == QLockFile::LockFailedError) return true;
  escribir(stderr, QStringLiteral("tamsel-sync: no se pudo crear el archivo de bloqueo de la carpeta; "
                                  "no se comprueba si hay otra instancia\n"));
  return false;
}

ConfiguracionAgente configuracion(const OpcionesLinea& o, const QString& carpeta) {
  ConfiguracionAgente c;
  c.carpetaPrograma = carpeta;
  c.servidor = o.servidor;
  c.puerto = o.puerto;
  c.tls = o.tls;
  c.intervaloMs = o.intervaloMs;
  c.limiteTics = o.limiteTics;
  c.maximoEnvio = o.maximoEnvio;
  c.esperaRespuestaS = o.esperaRespuestaS;
  c.rutaBitacora = o.rutaBitacora.isEmpty() ? QString() : QFileInfo(o.rutaBitacora).absoluteFilePath();
  return c;
}

int mostrarEstado(const OpcionesLinea& o, const QString& carpeta) {
  const InformeEstado informe = consultarEstado(carpeta, QDateTime::currentDateTime());
  escribir(stdout, o.json ? QString::fromUtf8(QJsonDocument(informe.json).toJson(QJsonDocument::Indented)) : informe.texto);
  return informe.codigo;
}

int ejecutarSinVentana(const OpcionesLinea& o, const QString& carpeta, QLockFile& bloqueo) {
  QFile salida, errores;
  salida.open(stdout, QIODevice::WriteOnly);
  errores.open(stderr, QIODevice::WriteOnly);
  AvisosConsola avisos(salida, errores);
  if (otraInstancia(bloqueo)) {
    avisos.mostrarMensaje(kYaEnEjecucion, IconoMensaje::Exclamacion, QString());
    return 1;
  }
  RelojSistema reloj;
  Bitacora bitacora(reloj);
  bitacora.setEco(&salida);
  avisos.setBitacora(&bitacora, o.detallado);
  clsSystray bandeja(false, [&avisos](const QString& l) { avisos.escribirLinea(l); });
  avisos.setBandeja(&bandeja);
  Sincronizador agente(configuracion(o, carpeta), avisos, reloj, bandeja);
  agente.setBitacora(&bitacora);
  QObject::connect(&agente, &Sincronizador::terminado, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  agente.cargar(nullptr);
  // A script that asked for a tick limit must not wait on an agent that cannot run; a
  // service keeps trying until the cause is fixed.
  if (!agente.iniciado() && o.limiteTics > 0) {
    agente.descargar();
    return 1;
  }
  const int codigo = QCoreApplication::exec();
  agente.descargar();
  return codigo;
}

int ejecutarConVentana(const OpcionesLinea& o, const QString& carpeta, QLockFile& bloqueo) {
  if (otraInstancia(bloqueo)) {
    QMessageBox::warning(nullptr, QGuiApplication::applicationDisplayName(), kYaEnEjecucion);
    return 1;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  RelojSistema reloj;
  Bitacora bitacora(reloj);
  frmSincronizador ventana(configuracion(o, carpeta), reloj);
  ventana.setBitacora(&bitacora, o.detallado);
  QObject::connect(&ventana, &frmSincronizador::descargado, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QObject::connect(&ventana.agente(), &Sincronizador::terminado, &ventana, &frmSincronizador::descargar);
  ventana.cargar();
  // A script that asked for a tick limit must not wait on an agent that cannot run.
  if (!ventana.agente().iniciado() && o.limiteTics > 0) return 1;
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList argumentos;
  for (int i = 0; i < argc; ++i) argumentos.append(QString::fromLocal8Bit(argv[i]));
  const OpcionesLinea o = analizarLinea(argumentos);
  switch (o.accion) {
    case OpcionesLinea::Accion::Error:
      escribir(stderr, QStringLiteral("tamsel-sync: %1\nUse --help para ver las opciones.\n").arg(o.error));
      return 2;
    case OpcionesLinea::Accion::Ayuda: escribir(stdout, o.textoAyuda); return 0;
    case OpcionesLinea::Accion::Version:
      escribir(stdout, QStringLiteral("tamsel-sync %1\n").arg(QLatin1String(kVersionPrograma)));
      return 0;
    case OpcionesLinea::Accion::CrearBase: {
      QCoreApplication app(argc, argv);
      return crearBase(o);
    }
    case OpcionesLinea::Accion::Fallidos:
    case OpcionesLinea::Accion::Reintentar:
    case OpcionesLinea::Accion::Descartar: {
      QCoreApplication app(argc, argv);
      const QString carpeta = o.carpetaConfiguracion.isEmpty() ? QCoreApplication::applicationDirPath()
                                                               : QDir(o.carpetaConfiguracion).absolutePath();
      QFile salida, errores;
      salida.open(stdout, QIODevice::WriteOnly);
      errores.open(stderr, QIODevice::WriteOnly);
      const ComandoFallidos c = o.accion == OpcionesLinea::Accion::Fallidos     ? ComandoFallidos::Listar
                                : o.accion == OpcionesLinea::Accion::Reintentar ? ComandoFallidos::Reintentar
                                                                                : ComandoFallidos::Descartar;
      return ejecutarComandoFallidos(c, o.idRegistro, carpeta, salida, errores);
    }
    case OpcionesLinea::Accion::Estado: {
      QCoreApplication app(argc, argv);
      const QString carpeta = o.carpetaConfiguracion.isEmpty() ? QCoreApplication::applicationDirPath()
                                                               : QDir(o.carpetaConfiguracion).absolutePath();
      return mostrarEstado(o, carpeta);
    }
    case OpcionesLinea::Accion::Ejecutar: break;
  }

  const bool sinVentana = o.sinVentana || sinPantalla();
  std::unique_ptr<QCoreApplication> app;
  if (sinVentana)
    app = std::make_unique<QCoreApplication>(argc, argv);
  else
    app = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tamsel-sync"));
  QCoreApplication::setApplicationVersion(QLatin1String(kVersionPrograma));
  if (!sinVentana) QGuiApplication::setApplicationDisplayName(QStringLiteral("Sincronizador Tamsel"));

  const QString carpeta = o.carpetaConfiguracion.isEmpty() ? QCoreApplication::applicationDirPath()
                                                           : QDir(o.carpetaConfiguracion).absolutePath();
  if (!QFileInfo(carpeta).isDir()) {
    escribir(stderr, QStringLiteral("tamsel-sync: no existe la carpeta de configuracion %1\n").arg(carpeta));
    return 2;
  }
  // One agent per configuration folder: the lock lives beside Acceso and is released when the
  // process ends, however it ends.
  QLockFile bloqueo(QDir(carpeta).filePath(QStringLiteral("Acceso.lock")));
  bloqueo.setStaleLockTime(0);
  instalarSenales();
  return sinVentana ? ejecutarSinVentana(o, carpeta, bloqueo) : ejecutarConVentana(o, carpeta, bloqueo);
}
