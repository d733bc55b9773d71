// The checks of a browser test: each one named and run, its failure
// reported with the first lines of its stack, and the closing line
// "N passed, N failed[, N skipped]" that the test's runner reads.
//
//   const { checks, check, expect } = newChecks();
//   await check('what holds', async () => { expect(ok, 'why not'); });
//   checks.finish();  // prints the closing line and exits, 1 when a check failed

import { mkdirSync, rmSync } from 'node:fs';

export class Skip extends Error {}

export class Checks {
  passed = 0;
  failed = 0;
  skipped = 0;
  // The tab the checks share: any other a check opened is closed after it.
  mainPage = null;

  async check(name, body) {
    try {
      await body();
      ++this.passed;
      console.log(`ok   ${name}`);
    } catch (e) {
      if (e instanceof Skip) {
        ++this.skipped;
        console.log(`skip ${name}: ${e.message}`);
        return;
      }
      ++this.failed;
      console.log(`FAIL ${name}: ${e && e.stack ? e.stack.split('\n').slice(0, 3).join(' | ') : e}`);
    } finally {
      if (this.mainPage) {
        for (const p of await this.mainPage.browser().pages()) if (p !== this.mainPage && !p.isClosed()) await p.close();
        await this.mainPage.bringToFront();
      }
    }
  }

  expect(condition, message) {
    if (!condition) throw new Error(message);
  }

  skip(message) {
    ++this.skipped;
    console.log(`skip ${message}`);
  }

  finish() {
    console.log(`${this.passed} passed, ${this.failed} failed${this.skipped ? `, ${this.skipped} skipped` : ''}`);
    process.exit(this.failed ? 1 : 0);
  }
}

// A new set of checks, and its check and expect bound to it.
export function newChecks() {
  const checks = new Checks();
  return { checks, check: checks.check.bind(checks), expect: checks.expect.bind(checks) };
}

// The test's work folder, made afresh; without one, the usage line and
// exit status 2.
export function freshWork(work, usage) {
  if (!work) {
    console.error(usage);
    process.exit(2);
  }
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
}
