// A contract.
#pragma once
