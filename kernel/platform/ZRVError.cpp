/*
 * Keeps the QString message beside the standard what() text built from it.
 */
#include "ZRVError.h"

EZRVError::EZRVError(const QString& aMessage)
    : std::runtime_error(aMessage.toStdString()), fMessage(aMessage) {}
