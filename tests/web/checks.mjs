// The checks of a browser test: each one named and run, its failure
// reported with the first lines of its stack, and the closing line
// "N passed, N failed[, N skipped]" that the test's runner reads.
//
//   const checks = new Checks();
//   await checks.check('what holds', async () => { checks.expect(ok, 'why not'); });
//   checks.finish();  // prints the closing line and exits, 1 when a check failed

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
