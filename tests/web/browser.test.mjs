// The browser suite: one Chromium for every test; each suite one run of the
// program (QUENBO_PROGRAM) in a data folder of its own, the two side by side.

import {after, describe} from 'node:test';
import {closeBrowser} from './harness.mjs';
import {dashboardTests} from './dashboard.mjs';
import {manyEntriesTests} from './many.mjs';

describe('in a browser', {concurrency: 2}, () => {
  dashboardTests();
  manyEntriesTests();
});

after(closeBrowser);
