// The reason line's slot: the first reason named stands until cleared, and it is given only for
// the code it was named with.

#include "pagepull/ssl/failure_reason.h"

#include <gtest/gtest.h>

#include "pagepull/ssl/ssl_result.h"

namespace {

TEST(FailureReason, FirstNamedStandsForItsCodeOnly) {
    clearFailureReason();
    EXPECT_EQ(failureReason(errIo), "the connection failed");
    EXPECT_EQ(failBecause(errCertRejected, "certificate 'CN=a' expired"), errCertRejected);
    // What follows from the first failure (an alert that cannot be written) does not hide it.
    EXPECT_EQ(failBecause(errIo, "the connection failed while sending"), errIo);
    EXPECT_EQ(failureReason(errCertRejected), "certificate 'CN=a' expired");
    EXPECT_EQ(failureReason(errIo), "the connection failed");
    EXPECT_EQ(failureReason(-1), "");
    clearFailureReason();
    EXPECT_EQ(failureReason(errCertRejected), "the server's certificate was refused");
    failBecause(errIo, "the server closed the connection during the handshake");
    EXPECT_EQ(failureReason(errIo), "the server closed the connection during the handshake");
    clearFailureReason();
}

}  // namespace
