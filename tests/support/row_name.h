// The name CTest shows for each row of a table of cases: the row's own `name`, never a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& rowInfo) {
  return std::string(rowInfo.param.name);
}
