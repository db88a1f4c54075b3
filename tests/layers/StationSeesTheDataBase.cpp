#include "ZRVDataBase.h"
