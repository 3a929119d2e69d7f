// The browser suite: one Chromium for every test, each file one run of the
// program (QUENBO_PROGRAM) in a data folder of its own.

import {after} from 'node:test';
import {closeBrowser} from './harness.mjs';
import './dashboard.mjs';
import './many.mjs';

after(closeBrowser);
