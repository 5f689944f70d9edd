// The delivery orders waiting for confirmation: lines in state "Espera" on the delivery
// tables of COMANDAS, which the pending delivery orders window lists, confirms and rejects.
// The table text is bound as data in every statement, whatever it holds.
#pragma once

#include <QDateTime>
#include <QString>

#include "db/recordset.h"

class DAO_Conexion;

// One row per table that has waiting lines (column idmesa).
db::RecordsetPtr getPedidosEspera(DAO_Conexion& dao);
// The waiting lines of one table, every column.
db::RecordsetPtr getProductosEspera(DAO_Conexion& dao, const QString& idMesa);

// Confirms the waiting order of a table: its waiting lines become "Pendiente" and a print
// request for the account ("Impresion Cuenta", dated fecha, a business date "yyyy-MM-dd", at
// the time of ahora) is written for the point-of-sale program; both or neither. Raises the
// database error.
void confirmarPedidoEspera(DAO_Conexion& dao, const QString& idMesa, const QString& fecha,
                           const QDateTime& ahora);
// Rejects the waiting order of a table: its waiting lines become "Rechazado". Raises the
// database error.
void rechazarPedidoEspera(DAO_Conexion& dao, const QString& idMesa);
