#include "queue/cola_comunicaciones.h"

#include <QElapsedTimer>
#include <algorithm>
#include <optional>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/clase_error.h"
#include "db/conexion.h"
#include "db/tipos_columna.h"
#include "json/json.h"
#include "queue/registro_cambio.h"
#include "queue/registros_fallidos.h"

namespace {

const QString kServidor = registroCambio::servidorCentral();

using registroCambio::textoMiembro;

const QString kInsertRecibido = QStringLiteral(
    "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, "
    "Campo1, Campo2, Campo3, Campo4, Campo5, Campo6, Campo7, Campo8, Campo9, Campo10,  "
    "Campo11, Campo12, Campo13, Campo14, Campo15, Campo16, Campo17, Campo18, Campo19, Campo20, "
    "Campo21, Campo22, Campo23, Campo24, Campo25, Campo26, Campo27, Campo28, Campo29, Campo30, "
    "Campo31, Campo32, Campo33, Campo34, Campo35, Campo36, Campo37, Campo38, Campo39, Campo40) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString kInsertAcuse = QStringLiteral(
    "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)");

QString sql(const Variant& v) { return DAO_Conexion::ValidarSql(v); }

}  // namespace

ColaComunicaciones::ColaComunicaciones(DAO_Conexion& dao) : dao_(dao) {
  // The outbound batch leaves out the records set aside.
  RegistrosFallidos::crearTabla(dao_);
  // The purge walks the sent records in id order: an index of them alone keeps that cheap
  // however long the queue of unsent records is. Added to databases made before it.
  dao_.conexion().ejecutarGuion(
      QStringLiteral("CREATE INDEX IF NOT EXISTS COMUNICACIONES_ENVIADOS ON COMUNICACIONES (id) WHERE Enviado <> 0"));
}

// ---------------------------------------------------------------------------------------
// Writing records

void ColaComunicaciones::setComunicacionFila(const db::Recordset& rs, int16_t Tabla, const QString& Funcion,
                                             const QString& Destino) {
  if (DAO_Conexion::RsVacio(&rs) || Destino.isEmpty()) return;
  escribirFila(rs, Tabla, Funcion, Destino, dao_.getSyASys());
}

void ColaComunicaciones::escribirFila(const db::Recordset& rs, int16_t Tabla, const QString& Funcion,
                                      const QString& Destino, const QString& origen) {
  const int n = rs.fieldCount();
  // Every value is bound as text: the statement depends only on the number of fields, so it
  // is prepared once per row width.
  QString& sentencia = insercionesFila_[n];
  if (sentencia.isEmpty()) {
    QString columnas = QStringLiteral("Servicio, Tabla, Origen, Destino, Funcion ");
    QString marcas = QStringLiteral("2, ?, ?, ?, ?");
    for (int i = 0; i < n; ++i) {
      columnas += QStringLiteral(", Campo") + QString::number(i + 1);
      marcas += QStringLiteral(", ?");
    }
    sentencia = QStringLiteral("INSERT INTO comunicaciones (") + columnas + QStringLiteral(") VALUES (") + marcas +
                QStringLiteral(") ");
  }
  Parametros valores{Variant::entero(Tabla), Variant(origen), Variant(Destino), Variant(Funcion)};
  valores.reserve(static_cast<size_t>(n) + 4);
  for (int i = 0; i < n; ++i) {
    const Variant v = rs.fieldValue(i);
    // Booleans are never carried.
    if (rs.fieldType(i) == db::adBoolean || v.tipo() == TipoVariant::Booleano || v.esVacio() || v.esNulo())
      valores.emplace_back(QString());
    else
      valores.emplace_back(vb::CStr(v));
  }
  dao_.comandoDatos(sentencia, valores);
}

void ColaComunicaciones::setComunicacionTabla(db::Recordset& rs, int16_t Tabla) {
  if (rs.eof()) return;
  const QString origen = dao_.getSyASys();
  while (!rs.eof()) {
    if (!rs.bof()) escribirFila(rs, Tabla, QLatin1String(registroCambio::kFuncionAlta), kServidor, origen);
    rs.moveNext();
  }
}

void ColaComunicaciones::setSolicitudIPR(int16_t ComTabla, const QString& Funcion, const QString& destino) {
  if (destino.isEmpty()) return;
  const QString origen = dao_.getSyASys();
  db::RecordsetPtr rs = dao_.QueryUpdate(QStringLiteral("COMUNICACIONES"));
  rs->addNew();
  rs->setValue(QStringLiteral("Servicio"), Variant::entero(registroCambio::kServicioSolicitud));
  rs->setValue(QStringLiteral("Tabla"), Variant::entero(ComTabla));
  rs->setValue(QStringLiteral("Origen"), origen);
  rs->setValue(QStringLiteral("Destino"), destino);
  rs->setValue(QStringLiteral("Funcion"), Funcion);
  // The addressee of anything but an add needs to know whom to answer.
  if (Funcion != QLatin1String(registroCambio::kFuncionAlta)) rs->setValue(QStringLiteral("Campo1"), origen);
  rs->update();
  rs->close();
}

void ColaComunicaciones::setSolicitudServicio(int16_t Tabla, const std::vector<Variant>& valores) {
  QString columnas;
  QString lista;
  for (size_t k = 0; k < valores.size(); ++k) {
    columnas += QStringLiteral(", Campo") + QString::number(k + 1);
    lista += QStringLiteral(", '") + sql(valores[k]) + QStringLiteral("' ");
  }
  dao_.comando(QStringLiteral("INSERT INTO COMUNICACIONES(ORIGEN, DESTINO, SERVICIO, TABLA ") + columnas +
               QStringLiteral(") VALUES ('") + sql(dao_.getSyASys()) + QStringLiteral("', '") + kServidor +
               QStringLiteral("', 4, ") + QString::number(Tabla) + QStringLiteral(" ") + lista +
               QStringLiteral(") "));
}

// ---------------------------------------------------------------------------------------
// Outbound batch

ColaComunicaciones::LoteSalida ColaComunicaciones::getLote(int maximo) {
  const QString s = sql(dao_.getSyASys());
  const QString elegibles = QStringLiteral("WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '") + s +
                            QStringLiteral("' AND ID NOT IN (") + RegistrosFallidos::subconsultaApartados() +
                            QStringLiteral(") ");
  QString sSql;
  if (maximo <= 1) {
    sSql = QStringLiteral("SELECT top 1 * FROM COMUNICACIONES ") + elegibles + QStringLiteral("and Origen <> '0' ORDER BY ID ");
  } else {
    sSql = QStringLiteral("SELECT top %1 * ").arg(maximo) + QStringLiteral("FROM COMUNICACIONES ") + elegibles +
           QStringLiteral("AND SERVICIO <> 4 and Origen <> '0' ") + QStringLiteral("ORDER BY ID ") + QStringLiteral("UNION ") +
           QStringLiteral("SELECT top 1  * ") + QStringLiteral("FROM COMUNICACIONES ") + elegibles +
           QStringLiteral("AND SERVICIO = 4 and Origen <> '0' ");
  }
  db::RecordsetPtr rs = dao_.Query(sSql);
  LoteSalida lote;
  if (DAO_Conexion::RsVacio(rs)) return lote;
  for (; !rs->eof(); rs->moveNext()) lote.ids.push_back(vb::CLng(rs->value(QStringLiteral("id"))));
  rs->moveFirst();
  lote.texto = recordsetAJSON(*rs);
  return lote;
}

QString ColaComunicaciones::getComunicacion() { return getLote(kRegistrosPorLote).texto; }

void ColaComunicaciones::marcarEnviados(const JsonValor& respuesta) {
  if (!respuesta.esArreglo()) {
    if (!respuesta.esVacio() && !respuesta.esNulo())
      dao_.avisos().escribirConsola(QStringLiteral("Confirmación de envío ignorada: no es una lista"));
    return;
  }
  // One transaction, so a confirmation costs one disk sync instead of one per record. A
  // failing update keeps the marks made before it, as separate updates would.
  Transaccion marcas(dao_);
  const auto& elementos = respuesta.elementos();
  for (qsizetype i = 0; i < elementos.size(); ++i) {
    const JsonValor& e = elementos[i];
    if (!e.esObjeto()) {
      dao_.avisos().escribirConsola(
          QStringLiteral("Confirmación de envío %1 ignorada: no es un objeto").arg(i + 1));
      continue;
    }
    const JsonValor* valor = e.miembro(QStringLiteral("valor"));
    // Only a number or a text that reads as one is pasted into the statement.
    if (valor == nullptr || !(valor->esNumero() || valor->esTexto())) continue;
    const QString texto = valor->aTexto();
    if (!vb::esTextoNumerico(texto)) continue;
    try {
      dao_.comando(QStringLiteral("UPDATE COMUNICACIONES SET ENVIADO = TRUE WHERE ID = ") + texto);
    } catch (const ErrorVB&) {
      confirmarAntesDeFallar(marcas);
      throw;
    }
  }
  marcas.commit();
}

void ColaComunicaciones::setMarcaEnviado(int32_t id) {
  dao_.comando(QStringLiteral("UPDATE COMUNICACIONES SET ENVIADO = TRUE WHERE ID = ") + QString::number(id));
}

ColaComunicaciones::ResultadoPurga ColaComunicaciones::eliminarEnviados() {
  // Each transaction deletes the sent records among the next `paso` sent ids (found through
  // the index of sent records); `paso` adapts so that one transaction takes about kObjetivoMs.
  constexpr qint64 kObjetivoMs = 30;
  constexpr int kPasoMinimo = 50, kPasoMaximo = 50000;
  const QString s = sql(dao_.getSyASys());
  const QString rango = QStringLiteral("WHERE ID > ? AND ID <= ? AND ");
  const QString borrarSalientes = QStringLiteral("DELETE FROM COMUNICACIONES ") + rango +
                                  QStringLiteral("ENVIADO = TRUE AND Destino <> '") + s +
                                  QStringLiteral("' AND (DESTINO <> '0' AND ORIGEN <> '0') ");
  const QString borrarRetirados = QStringLiteral("DELETE FROM COMUNICACIONES ") + rango +
                                  QStringLiteral("ENVIADO = TRUE AND Destino = '") + s + QStringLiteral("' AND FUNCION = 'X' ");
  ResultadoPurga r;
  int paso = 2000;
  int32_t desde = 0;
  for (;;) {
    QElapsedTimer reloj;
    reloj.start();
    Transaccion t(dao_);
    db::RecordsetPtr ids = dao_.consultaDatos(
        QStringLiteral("SELECT TOP %1 id FROM COMUNICACIONES WHERE Enviado <> 0 AND id > ? ORDER BY id").arg(paso),
        {Variant(desde)});
    if (DAO_Conexion::RsVacio(ids)) break;
    ids->moveLast();
    const int32_t hasta = vb::CLng(ids->value(QStringLiteral("id")));
    const bool ultima = ids->recordCount() < paso;
    r.filas += dao_.comandoDatos(borrarSalientes, {Variant(desde), Variant(hasta)});
    r.filas += dao_.comandoDatos(borrarRetirados, {Variant(desde), Variant(hasta)});
    t.commit();
    const qint64 ms = reloj.elapsed();
    ++r.tandas;
    r.tandaMasLargaMs = std::max(r.tandaMasLargaMs, ms);
    if (ms > 100) ++r.tandasDeMasDe100Ms;
    if (ultima) break;
    desde = hasta;
    if (ms > kObjetivoMs) paso = std::max(kPasoMinimo, paso / 2);
    else if (ms < kObjetivoMs / 4) paso = std::min(kPasoMaximo, paso * 2);
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Inbound store

int32_t ColaComunicaciones::setComunicacion(const JsonValor& lista) {
  if (lista.esVacio() || lista.esNulo()) return 0;
  if (!lista.esArreglo()) {
    dao_.avisos().escribirConsola(QStringLiteral("Comunicaciones recibidas ignoradas: no son una lista"));
    return 0;
  }
  int32_t cuenta = 0;
  // The whole list is one transaction, so it costs one disk sync; each element is a
  // savepoint inside it, so a refused element is undone alone. A crash before the commit
  // leaves no record of the list stored and none acknowledged: the server sends it again.
  Transaccion lote(dao_);
  const auto& elementos = lista.elementos();
  for (qsizetype i = 0; i < elementos.size(); ++i) {
    const int posicion = static_cast<int>(i + 1);
    const JsonValor& e = elementos[i];
    if (!e.esObjeto()) {
      omitirRecibido(posicion, QString(), QStringLiteral("no es un objeto"));
      continue;
    }
    const std::optional<QString> id = textoMiembro(e, QStringLiteral("id"));
    if (!id) {
      omitirRecibido(posicion, QString(), QStringLiteral("el id no es un valor simple"));
      continue;
    }
    if (id->isEmpty()) {
      omitirRecibido(posicion, QString(), QStringLiteral("no tiene id"));
      continue;
    }
    ++cuenta;
    const std::optional<QString> tabla = textoMiembro(e, QStringLiteral("Tabla"));
    if (!tabla || !vb::esTextoNumerico(*tabla)) {
      omitirRecibido(posicion, *id, QStringLiteral("Tabla no numérica"));
      continue;
    }
    try {
      Transaccion t(dao_);
      almacenarRecibido(e, *id, *tabla);
      t.commit();
    } catch (const ErrorVB& error) {
      // A record the database refuses is skipped; a database that fails (locked, full,
      // unreadable) would fail every later record too, so that ends the list here.
      // The elements handled before it are kept.
      if (!db::esErrorDeDatos(error)) {
        confirmarAntesDeFallar(lote);
        throw;
      }
      omitirRecibido(posicion, *id, error.descripcion());
    }
  }
  lote.commit();
  return cuenta;
}

void ColaComunicaciones::almacenarRecibido(const JsonValor& e, const QString& id, const QString& tabla) {
  const QString idSql = sql(id);
  // Already stored: the record itself waits to be applied, or its acknowledgement exists.
  // The id is bound as data: the text of these two statements then stays the same for
  // every record and is prepared once.
  const bool guardado = contarPorId(QStringLiteral("SELECT count(*) as cnt FROM COMUNICACIONES WHERE CAMPO40 = ?"), id) != 0;
  static const QString kContarAcuse =
      QStringLiteral("SELECT count(*) as cnt FROM COMUNICACIONES WHERE servicio = 0 and destino = '") +
      kServidor + QStringLiteral("' and CAMPO1 = ?");
  const bool acusado = contarPorId(kContarAcuse, id) != 0;
  db::RecordsetPtr rs;

  const bool almacenar = !guardado && !acusado;
  Parametros valores;
  if (almacenar) {
    valores.reserve(46);
    // Campo40 keeps the server's id of the record instead of its fortieth member.
    const QStringList& nombres = registroCambio::nombres();
    for (qsizetype i = 0; i + 1 < nombres.size(); ++i) {
      const QString& nombre = nombres[i];
      const std::optional<QString> v = textoMiembro(e, nombre);
      if (!v) errores::lanzar(errores::kTiposIncompatibles, nombre + QStringLiteral(" no es un valor simple"));
      valores.emplace_back(*v);
    }
    valores.emplace_back(id);
    dao_.comandoDatos(kInsertRecibido, valores);
  }

  if (vb::CDbl(Variant(tabla)) > 0) {
    const std::optional<QString> destino = textoMiembro(e, QStringLiteral("Destino"));
    if (!destino) errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("Destino no es un valor simple"));
    // The acknowledgement query only narrows the second duplicate test: when that found
    // nothing, the query can only find the record just stored, and only if that record is
    // itself an acknowledgement. Skipping it then keeps the store of a list linear, since
    // the query's best index (Destino, Tabla) spans every record queued for the server.
    const QString servicio = almacenar ? valores[0].texto() : QString();
    const bool puedeHaberAcuse =
        acusado || (vb::esTextoNumerico(servicio) && vb::CDbl(Variant(servicio)) == 0);
    bool hayAcuse = false;
    if (puedeHaberAcuse) {
      rs = dao_.Query(QStringLiteral("SELECT ID FROM COMUNICACIONES ") + QStringLiteral("WHERE origen = '") +
                      sql(*destino) + QStringLiteral("' AND ") + QStringLiteral("destino = '") + kServidor +
                      QStringLiteral("' AND ") + QStringLiteral("tabla = ") + vb::Trim(tabla) +
                      QStringLiteral(" AND ") + QStringLiteral("servicio = ") + QStringLiteral("0") +
                      QStringLiteral(" AND ") + QStringLiteral("campo1 = '") + idSql + QStringLiteral("'"));
      hayAcuse = !DAO_Conexion::RsVacio(rs);
    }
    if (!hayAcuse) {
      dao_.comandoDatos(kInsertAcuse, {Variant::entero(registroCambio::kServicioAcuse), Variant(tabla),
                                       Variant(*destino), Variant(kServidor),
                                       Variant(registroCambio::kFuncionAlta), Variant(false), Variant(id)});
    }
  }
}

void ColaComunicaciones::confirmarAntesDeFallar(Transaccion& t) {
  try {
    t.commit();
  } catch (const ErrorVB& error) {
    // The error that stopped the work is what the caller must see; this one only explains
    // why nothing of it was kept.
    dao_.avisos().escribirConsola(QStringLiteral("Cambios en COMUNICACIONES no guardados: ") + error.descripcion());
  }
}

int32_t ColaComunicaciones::contarPorId(const QString& sSql, const QString& id) {
  auto rs = dao_.consultaDatos(sSql, {Variant(id)});
  return DAO_Conexion::RsVacio(rs) ? 0 : vb::CLng(rs->fieldValue(0));
}

void ColaComunicaciones::omitirRecibido(int posicion, const QString& id, const QString& motivo) {
  const QString quien = id.isEmpty() ? QStringLiteral("en la posición %1").arg(posicion) : QStringLiteral("id ") + id;
  dao_.avisos().escribirConsola(QStringLiteral("Comunicación recibida %1 omitida: %2").arg(quien, motivo));
}

void ColaComunicaciones::setComunicacionSucursales(const db::Recordset& rs, int16_t Tabla, const QString& Funcion) {
  const QString s = dao_.getSyASys();
  const QString cliente = dao_.getCodigoCliente();
  const QString sucursal = s.mid(cliente.size());
  setComunicacionFila(rs, Tabla, Funcion, kServidor);
  db::RecordsetPtr sucursales = dao_.Query(QStringLiteral("SELECT IDSYA FROM SUCYAGEN WHERE IDCLIENTE = '") + sql(cliente) +
                                           QStringLiteral("' AND IDSYA <> '") + sql(sucursal) + QStringLiteral("'"));
  if (DAO_Conexion::RsVacio(sucursales)) return;
  for (; !sucursales->eof(); sucursales->moveNext())
    setComunicacionFila(rs, Tabla, Funcion, cliente + vb::CStr(sucursales->value(QStringLiteral("idSyA"))));
}
