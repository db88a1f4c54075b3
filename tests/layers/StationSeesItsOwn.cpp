#include "ZRVClientConnection.h"
