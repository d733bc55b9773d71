// The exercise link: the exercise's name and text carried behind "#x=",
// apart from a program's "#z=" link; a broken one said so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exerciseLink, linkedExercise } from '../../../web/src/exercise_progress.js';
import { shareLink, packedLink } from '../../../web/src/keeping.js';

test('an exercise link carries the exercise alone, and no program link is one', async () => {
  const text = '[exercise]\ntitle = "Caf\u00e9"\ntask = "t"\nstarter = "\\torg 0\\n"\n\n[[test]]\nname = "one"\n';
  const made = await exerciseLink('double.toml', text, 'http://127.0.0.1:8051/?x#z=old');
  assert.ok(made.link.startsWith('http://127.0.0.1:8051/?x#x='));
  const hash = made.link.slice(made.link.indexOf('#'));
  assert.deepEqual(await linkedExercise(hash), { exercise: { name: 'double.toml', text, files: {} } });
  const program = await shareLink(text, 'http://h/');
  assert.equal(await linkedExercise(program.link.slice(program.link.indexOf('#'))), null);
  assert.equal(await linkedExercise(''), null);
  assert.ok((await linkedExercise(hash.slice(0, -6))).broken);
  const notJson = await packedLink('not JSON', 'http://h/', '#x=');
  assert.deepEqual(await linkedExercise(notJson.link.slice(notJson.link.indexOf('#'))), { broken: 'it holds no exercise' });
  const noText = await packedLink(JSON.stringify({ name: 'a.toml' }), 'http://h/', '#x=');
  assert.deepEqual(await linkedExercise(noText.link.slice(noText.link.indexOf('#'))), { broken: 'it holds no exercise' });
});
