// Everything of the index database in one include: the connection (index_db.hpp), its error,
// its row shapes and the operations over it.
#pragma once

#include "velmora/db-index/craft.hpp"
#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/db-index/records.hpp"
#include "velmora/db-index/relationships.hpp"
#include "velmora/db-index/search_hits.hpp"
