-- Run by nvim_test.py inside headless Neovim: sets up kasm51 with the
-- setup of editors/vim/lua/kasm51.lua, opens the files of the spec and
-- checks what Neovim's LSP client shows. Writes the result as JSON.
local spec = vim.fn.json_decode(table.concat(vim.fn.readfile(os.getenv('KASM51_NVIM_SPEC')), '\n'))
local failures, log = {}, {}
local function fail(message) table.insert(failures, message) end
local function note(message) table.insert(log, message) end

local published = {}
require('kasm51').setup({
  cmd = { spec.server },
  patterns = { '*.asm' },
  handlers = {
    ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
      published[result.uri] = (published[result.uri] or 0) + 1
      return vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
    end,
  },
})

local function open(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  local uri = vim.uri_from_bufnr(buf)
  if vim.bo[buf].filetype ~= 'kasm51' then fail(path .. ': filetype ' .. vim.bo[buf].filetype) end
  if not vim.wait(30000, function() return (published[uri] or 0) > 0 end, 20) then
    fail(path .. ': no diagnostics were published')
  end
  return buf
end

local ok, err = pcall(function()
  for _, file in ipairs(spec.files) do
    local buf = open(file.path)
    local got = {}
    for _, d in ipairs(vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.ERROR })) do
      table.insert(got, string.format('%d %s', d.lnum, d.message))
    end
    table.sort(got)
    local shown, wanted = table.concat(got, ' | '), table.concat(file.diagnostics, ' | ')
    if shown ~= wanted then
      fail(file.path .. ': Neovim shows [' .. shown .. '], kasm51 says [' .. wanted .. ']')
    else
      note(vim.fn.fnamemodify(file.path, ':t') .. ': ' .. #got .. ' errors shown, as kasm51 reports them')
    end
  end

  -- The last file opened is the clean one: hover and definition there.
  local buf = vim.api.nvim_get_current_buf()
  vim.api.nvim_win_set_cursor(0, { spec.hover.line + 1, spec.hover.column })
  local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover', vim.lsp.util.make_position_params(), 10000)
  local text = nil
  for _, answer in pairs(answers or {}) do
    if answer.result and answer.result.contents then text = answer.result.contents.value end
  end
  if not text or text:sub(1, #spec.hover.starts) ~= spec.hover.starts then
    fail('hover shows ' .. vim.inspect(text) .. ', expected it to begin ' .. spec.hover.starts)
  else
    note('hover: ' .. text:gsub('\n.*', ''))
  end

  vim.lsp.buf.definition()
  if not vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] == spec.definition.line + 1 end, 20) then
    fail('definition: the cursor is on line ' .. vim.api.nvim_win_get_cursor(0)[1] ..
      ', the label is on line ' .. (spec.definition.line + 1))
  else
    note('definition: jumped to line ' .. (spec.definition.line + 1))
  end
end)
if not ok then fail('error: ' .. tostring(err)) end

local version = vim.version()
vim.fn.writefile({ vim.fn.json_encode({
  failures = failures, log = log,
  version = string.format('%d.%d.%d', version.major, version.minor, version.patch),
}) }, spec.result)
if #failures == 0 then vim.cmd('qall!') else vim.cmd('cquit') end
