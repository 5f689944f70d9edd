/*
 * Runs the --failed, --retry and --discard commands against the site database named on the first
 * line of Acceso in the configuration folder. ejecutarComandoFallidos checks that Acceso exists,
 * connects a DAO_Conexion whose notices go to the error device, and hands the request to
 * RegistrosFallidos. Answers go to salida and problems to errores. listar prints a count summary,
 * then a fixed-width table with one row per failing record.
 */
#include "app/comandos_fallidos.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include "app/avisos_consola.h"
#include "core/errores.h"
#include "core/funciones.h"
#include "db/dao_conexion.h"
#include "queue/registros_fallidos.h"

namespace {

void escribir(QIODevice& d, const QString& linea) {
  d.write((linea + QLatin1Char('\n')).toLocal8Bit());
  // Waits until the bytes are written, so the line is out before the process exits or writes to
  // the other device.
  d.waitForBytesWritten(-1);
}

// Cuts the text to ancho and pads it to ancho + 2, so columns stay aligned with at least two
// spaces between them; for example, columna("ID", 8) gives "ID" followed by eight spaces.
QString columna(const QString& texto, int ancho) { return texto.left(ancho).leftJustified(ancho + 2); }

void listar(RegistrosFallidos& fallidos, QIODevice& salida) {
  const auto lista = fallidos.listar();
  const ResumenFallidos r = fallidos.resumen();
  escribir(salida, QStringLiteral("%1 registro(s) fallido(s): %2 en reintento, %3 apartado(s)")
                       .arg(lista.size())
                       .arg(r.reintentando)
                       .arg(r.apartados));
  if (lista.empty()) return;
  escribir(salida, columna(QStringLiteral("ID"), 8) + columna(QStringLiteral("ESTADO"), 12) + columna(QStringLiteral("TIPO"), 7) +
                       columna(QStringLiteral("TABLA"), 5) + columna(QStringLiteral("ORIGEN"), 15) +
                       columna(QStringLiteral("CAMPO1"), 20) + columna(QStringLiteral("INTENTOS"), 8) +
                       columna(QStringLiteral("PROXIMO INTENTO"), 19) + QStringLiteral("ULTIMO ERROR"));
  for (const RegistroFallido& f : lista) {
    escribir(salida, columna(QString::number(f.id), 8) +
                         columna(f.apartado ? QStringLiteral("apartado") : QStringLiteral("reintento"), 12) +
                         columna(f.tipo, 7) + columna(QString::number(f.tabla), 5) + columna(f.origen, 15) +
                         columna(AvisosConsola::enUnaLinea(f.campo1), 20) + columna(QString::number(f.intentos), 8) +
                         columna(f.apartado ? QStringLiteral("-") : (f.proximoIntento.isEmpty() ? QStringLiteral("ya") : f.proximoIntento), 19) +
                         AvisosConsola::enUnaLinea(f.ultimoError));
  }
}

}  // namespace

int ejecutarComandoFallidos(ComandoFallidos comando, int32_t id, const QString& carpetaConfiguracion, QIODevice& salida,
                            QIODevice& errores) {
  const QString acceso = QDir(carpetaConfiguracion).filePath(QStringLiteral("Acceso"));
  if (!QFileInfo::exists(acceso)) {
    escribir(errores, QStringLiteral("tamsel-sync: no se encuentra el archivo de configuracion %1").arg(acceso));
    return 2;
  }
  // Only the first line of Acceso is read, and it is taken as the database path.
  const QString ruta = Funciones::leerLineasArchivo(acceso).value(0);
  // The database layer's own messages go to standard error: standard output is the answer.
  AvisosConsola avisos(errores, errores);
  try {
    DAO_Conexion dao(avisos);
    dao.setDataFile(ruta);
    dao.conectar();
    RegistrosFallidos fallidos(dao);
    switch (comando) {
      case ComandoFallidos::Listar:
        listar(fallidos, salida);
        return 0;
      case ComandoFallidos::Reintentar: {
        const int n = fallidos.reintentar(id);
        // For a single id, zero reset records means the id is not among the failing ones; with id
        // 0 (all records), zero is a normal answer and exits with 0.
        if (n == 0 && id != 0) {
          escribir(errores, QStringLiteral("tamsel-sync: el registro %1 no esta entre los fallidos").arg(id));
          return 1;
        }
        escribir(salida, QStringLiteral("%1 registro(s) vuelven a la pasada").arg(n));
        return 0;
      }
      case ComandoFallidos::Descartar:
        // A false result from descartar is reported as not found, with exit code 1.
        if (!fallidos.descartar(id)) {
          escribir(errores, QStringLiteral("tamsel-sync: el registro %1 no esta entre los fallidos").arg(id));
          return 1;
        }
        escribir(salida, QStringLiteral("Registro %1 descartado").arg(id));
        return 0;
    }
  } catch (const ErrorVB& e) {
    // A database error is printed together with the path of the database.
    escribir(errores, QStringLiteral("tamsel-sync: %1: %2").arg(ruta, e.descripcion()));
  }
  // Reached only after a caught ErrorVB, since every switch case returns.
  return 1;
}
